#include "Engine/Recreation/MotionTrace.h"

#include "Engine/Recreation/MotionTraceSteps.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/QorError.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace ReferenceMotionTrace {

namespace {

double r3(double v) { return QorPixels::roundTo(v, 3); }

const char* const kPhotographic =
    "the frame has a photograph's palette (dozens of colours), not a graphic's \u2014 this is "
    "footage or a photograph, not graphics on a ground";
const char* const kJitter =
    "the element count jitters frame to frame \u2014 grain, footage or texture rather than drawn "
    "elements";

// Why the frames are not graphics on a ground, or nothing.
std::optional<QString> unreliableReason(const std::vector<TraceFrame>& frames) {
  const size_t n = frames.size();
  size_t photographic = 0;
  for (const TraceFrame& f : frames)
    if (f.raster.paletteSize(0.9) > 30) ++photographic;
  if (n < 2 * photographic) return QString::fromUtf8(kPhotographic);
  double sum = 0, jitter = 0;
  for (size_t k = 0; k < n; ++k) {
    sum += double(frames[k].total);
    if (k > 0) jitter += std::abs(double(frames[k].total) - double(frames[k - 1].total));
  }
  const double mean = sum / double(n);
  const double steps = std::max<double>(1, double(n) - 1);
  const double range = std::abs(double(frames.back().total) - double(frames.front().total));
  if (mean > 20 && jitter / steps > 0.35 * mean && jitter > 3 * std::max(range, 0.2 * mean))
    return QString::fromUtf8(kJitter);
  return std::nullopt;
}

// Seconds between two pictures of the track, for stepping past the one on
// screen to the next; `fallback` when the track states no rate.
double pictureInterval(const AssetTrack& track, double fallback) {
  if (track.nominalFrameRate > 0) return 1 / track.nominalFrameRate;
  if (track.minFrameDuration.isNumeric() && track.minFrameDuration.seconds() > 0)
    return track.minFrameDuration.seconds();
  return fallback;
}

}  // namespace

QSize readSize(QSize display, int maxHeight) {
  const double h = std::abs(double(display.height()));
  const double w = std::abs(double(display.width()));
  const double s = std::min(1.0, double(maxHeight) / std::max(h, 1.0));
  const auto even = [](double side) { return std::max(2, int(side) & ~1); };
  return {even(w * s), even(h * s)};
}

namespace {

// readFrames, each frame handed to `sink` as soon as it is read.
void readFramesInto(const QString& path, double from, double to, double everySeconds, int maxHeight,
                    int cap, const CancelFlag& cancel, const std::function<void(Frame&&)>& sink) {
  Q_ASSERT_X(!QCoreApplication::instance() ||
                 QThread::currentThread() != QCoreApplication::instance()->thread(),
             "ReferenceMotionTrace::readFrames", "blocking: run it on a worker thread");
  const MediaAssetPtr asset = AssetCache::asset(QUrl::fromLocalFile(path));
  const MediaResult<QList<AssetTrack>> tracks = asset->tracks(MediaType::video);
  if (!tracks) throw QorError::readFailed(tracks.error().message);
  if (tracks.value().isEmpty()) throw QorError::captureFailed(QStringLiteral("No video track"));
  const AssetTrack& track = tracks.value().first();
  const QSize size = readSize(track.preferredTransform.mapSize(track.naturalSize), maxHeight);

  FrameGrabber::Options options;
  options.maxSide = std::max(size.width(), size.height());
  options.cancel = cancel;
  // The frames are measured, never shown: the cheaper conversion straight
  // to the reduced size.
  options.quickScale = true;
  MediaResult<FrameGrabber> opened = FrameGrabber::open(path, options);
  const auto cannotRead = [](const MediaError& error) {
    return QorError::captureFailed(
        QStringLiteral("Could not read the reference: ") +
        (error.message.isEmpty() ? QStringLiteral("unknown") : error.message));
  };
  if (!opened) throw cannotRead(opened.error());
  FrameGrabber& grabber = opened.value();

  // The grabber answers with the picture on screen at a time; the wanted
  // picture is the first one at or after the wanted time, which is the next
  // picture when the one on screen began earlier.
  const double interval = pictureInterval(track, everySeconds);
  qsizetype read = 0;
  double wanted = from;
  double previous = -std::numeric_limits<double>::infinity();
  while (read < cap) {
    cancel.throwIfCancelled();
    // Asked a quarter interval late, so a picture right at the wanted time
    // is the one on screen however its time rounds.
    MediaResult<FrameGrabber::Grab> grab = grabber.frame(wanted + 0.25 * interval);
    if (!grab && read == 0 && grab.error().kind != MediaErrorKind::Cancelled)
      throw cannotRead(grab.error());
    if (!grab) break;
    // A picture that began before the wanted time, or was taken already
    // (a video slower than the rate asked for), gives way to the next one.
    if (grab.value().seconds < wanted - 0.0001 || grab.value().seconds <= previous) {
      const double shown = std::max(grab.value().seconds, previous);
      grab = grabber.frame(shown + 1.5 * interval);
      if (!grab || !(grab.value().seconds > shown)) break;  // the stream's last picture
    }
    const double p = grab.value().seconds;
    if (!(p > previous) || p >= to) break;
    QImage image = std::move(grab.value().image);
    if (image.size() != size)
      image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    sink({std::move(image), p});
    ++read;
    previous = p;
    wanted += everySeconds;
  }
  cancel.throwIfCancelled();
}

// The readings of one frame; nothing for a picture under 8 × 8.
std::optional<TraceFrame> measured(const Frame& frame, double from) {
  std::optional<QorPixels::Raster> raster = ReferenceShotStudy::rasterOf(frame.image);
  if (!raster) return std::nullopt;
  return measureFrame(std::move(*raster), frame.seconds - from);
}

Trace traceMeasured(std::vector<TraceFrame> measured, double from, double to, double fps);

}  // namespace

QList<Frame> readFrames(const QString& path, double from, double to, double everySeconds,
                        int maxHeight, int cap, const CancelFlag& cancel) {
  QList<Frame> frames;
  readFramesInto(path, from, to, everySeconds, maxHeight, cap, cancel,
                 [&](Frame&& frame) { frames.append(std::move(frame)); });
  return frames;
}

qint64 elementCount(const QorPixels::Raster& raster) {
  return qint64(raster.foregroundMask(kForegroundFactor).components(kCountedArea).size());
}

TraceFrame measureFrame(QorPixels::Raster raster, double t) {
  QorPixels::Mask mask = raster.foregroundMask(kForegroundFactor);
  std::vector<QorPixels::Blob> blobs = mask.components(kCountedArea);
  const qint64 total = qint64(blobs.size());
  std::stable_sort(
      blobs.begin(), blobs.end(),
      [](const QorPixels::Blob& a, const QorPixels::Blob& b) { return a.area > b.area; });
  if (blobs.size() > 60) blobs.resize(60);
  std::vector<QorPixels::Blob> anchors;
  for (QorPixels::Blob& b : mask.eroded().eroded().components(6)) {
    const double w = b.boxW(), h = b.boxH();
    if (b.fill() > 0.4 && w / h < 2.2 && h / w < 2.2) anchors.push_back(std::move(b));
  }
  return TraceFrame{t,     std::move(blobs),  std::move(raster), std::move(mask),
                    total, std::move(anchors)};
}

Trace traceFrames(const QList<Frame>& frames, double from, double to, double fps) {
  std::vector<TraceFrame> all;
  all.reserve(size_t(frames.size()));
  for (const Frame& f : frames)
    if (std::optional<TraceFrame> m = measured(f, from)) all.push_back(std::move(*m));
  return traceMeasured(std::move(all), from, to, fps);
}

namespace {

Trace traceMeasured(std::vector<TraceFrame> measured, double from, double to, double fps) {
  if (measured.empty()) throw QorError::captureFailed(QStringLiteral("No frames could be decoded"));
  const double W = measured.front().mask.width();
  const double H = measured.front().mask.height();

  Trace trace;
  trace.fps = fps;
  trace.from = from;
  trace.to = to;
  const CameraEstimate camera = estimateCamera(measured, W, H, fps);
  trace.anchor = camera.anchor;
  trace.cameraLostAt = camera.lostAt;
  for (const TraceFrame& f : measured) trace.countCurve.append({r3(f.t), double(f.total)});
  for (size_t i = 1; i < measured.size(); ++i)
    if (measured[i - 1].raster.background().distance(measured[i].raster.background()) > 60)
      trace.cuts.append(r3(measured[i].t));

  if (const std::optional<QString> reason = unreliableReason(measured)) {
    trace.reliable = false;
    trace.unreliableBecause = reason;
    trace.summary = {QStringLiteral("motion trace unreliable: ") + *reason +
                     QStringLiteral(". Do not animate from it; if graphics sit over footage, the "
                                    "footage is a lift (or the user's own clip) and only the "
                                    "graphics are rebuilt.")};
    return trace;
  }
  trace.tracks = trackElements(measured, W, H, fps, camera);
  trace.camera = camera.keys;
  trace.summary = summarize(trace);
  if (!trace.cuts.isEmpty()) {
    const double c = trace.cuts.last();
    trace.summary.prepend(
        QString::asprintf("CUT at %.2fs (%.2fs into the range): ", from + c, c) +
        QString::fromUtf8("the range spans two shots \u2014 the counts, "
                          "entrances and exits before the cut belong to the "
                          "shot before. ") +
        QString::asprintf("Study again from %.2fs for clean measurements.", from + c));
  }
  return trace;
}

}  // namespace

namespace {

// "qor.motionTrace": the per-frame measurements of the traces, a job per
// frame read. Not the study's own pool, whose threads the traces hold while
// they wait for these. At the stop the queue still runs, each job ending at
// once, so a trace waiting for its frames ends too.
WorkerPool& measurements() {
  static WorkerPool& pool =
      Workers::named(QStringLiteral("qor.motionTrace"), QThread::idealThreadCount(),
                     QThread::LowPriority, WorkerPool::Queued::run);
  return pool;
}

}  // namespace

Trace trace(const QString& path, double from, double to, double fps, const CancelFlag& cancel) {
  if (!(to > from))
    throw QorError::captureFailed(QStringLiteral("toSeconds must be after fromSeconds"));
  // Each frame is measured on the pool while the next ones are read; its
  // picture is let go once measured.
  QList<QFuture<std::optional<TraceFrame>>> measuring;
  try {
    readFramesInto(path, from, to, 1 / fps, kMaxHeight, kMaxFrames, cancel, [&](Frame&& frame) {
      WorkerPool& pool = measurements();
      measuring.append(pool.run([&pool, from, f = std::move(frame)]() -> std::optional<TraceFrame> {
        if (pool.stopped()) return std::nullopt;
        return measured(f, from);
      }));
    });
  } catch (...) {
    for (QFuture<std::optional<TraceFrame>>& f : measuring) f.waitForFinished();
    throw;
  }
  std::vector<TraceFrame> all;
  all.reserve(size_t(measuring.size()));
  for (QFuture<std::optional<TraceFrame>>& f : measuring)
    if (std::optional<TraceFrame> m = f.result()) all.push_back(std::move(*m));
  return traceMeasured(std::move(all), from, to, fps);
}

}  // namespace ReferenceMotionTrace
