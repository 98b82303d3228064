#include "Engine/Subject/Reframe.h"

#include "Platform/Media/ProxyTranscode.h"
#include "Platform/Media/ThumbnailReader.h"
#include "Platform/Vision/FaceDetector.h"
#include "Platform/Vision/SubjectSegmenter.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace Reframe {

namespace {

// Halves away from zero, as std::round.
double reframeRound3(double value) { return std::round(value * 1000.0) / 1000.0; }

// The largest box, the first of equal ones.
std::optional<QRectF> reframeLargest(const QList<QRectF>& boxes) {
  std::optional<QRectF> best;
  for (const QRectF& b : boxes)
    if (!best || b.width() * b.height() > best->width() * best->height()) best = b;
  return best;
}

Sample centreSample(double t, const QString& method) { return {t, 0.5, 0.5, method}; }

// Reading and locating fill every core they are given for minutes; below
// the main thread's priority they leave it its turn on a loaded machine.
// QThread's priorities do nothing for Linux's normal scheduling, so the
// thread is niced itself; the decoder threads a reader starts later
// inherit it. Once per thread: the pools keep their threads.
void lowerThisThread() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  ProxyTranscode::lowerThreadPriority();
}

}  // namespace

QString MethodCounts::summary() const {
  // Ascending name order.
  QStringList parts;
  if (attention > 0) parts << kAttention + QLatin1Char(' ') + QString::number(attention);
  if (face > 0) parts << kFace + QLatin1Char(' ') + QString::number(face);
  if (human > 0) parts << kHuman + QLatin1Char(' ') + QString::number(human);
  return parts.join(QStringLiteral(", "));
}

MethodCounts countMethods(const QList<Sample>& samples) {
  MethodCounts c;
  for (const Sample& s : samples) {
    if (s.method == kFace)
      ++c.face;
    else if (s.method == kHuman)
      ++c.human;
    else if (s.method == kAttention)
      ++c.attention;
    else if (s.method == kCenter)
      ++c.center;
    else
      ++c.none;
  }
  return c;
}

QList<double> sampleTimes(double from, double to) {
  QList<double> times;
  if (!std::isfinite(from) || !std::isfinite(to)) return {std::isfinite(from) ? from : 0.0};
  const double end = std::max(from, to) + 0.001;
  // Counted, not accumulated, so a long range does not drift.
  for (qint64 k = 0;; ++k) {
    const double t = from + double(k) * kStep;
    if (t > end) break;
    times.append(t);
  }
  return times;
}

Track trackHere(const QString& path, double from, double to, bool subject,
                const CancelFlag& cancel) {
  Track out;
  const QList<double> times = sampleTimes(from, to);
  if (!subject) {
    out.samples.reserve(times.size());
    for (double t : times) out.samples.append(centreSample(t - from, kCenter));
    out.counts = countMethods(out.samples);
    return out;
  }
  // Frames are read in order on this thread and located on the locating
  // threads, a few at a time; samples are filled in by their index.
  QList<Sample> samples(times.size());
  QList<std::pair<qsizetype, QFuture<Sample>>> pending;
  const qsizetype inFlight = qsizetype(locators().maxThreads()) * 2;
  const auto collectOldest = [&] {
    auto [index, future] = pending.takeFirst();
    samples[index] = future.result();
  };
  ThumbnailReader::Options options;
  options.cancel = cancel;
  MediaResult<ThumbnailReader> reader = ThumbnailReader::open(path, options);
  for (qsizetype i = 0; i < times.size(); ++i) {
    cancel.throwIfCancelled();
    const double t = times[i] - from;
    samples[i] = centreSample(t, kNone);
    if (!reader) continue;
    MediaResult<QImage> frame = reader->frame(times[i], kTolerance, QSize(kBox, kBox));
    if (!frame || frame->isNull()) continue;
    ++out.framesRead;
    pending.append({i, locators().run([image = std::move(*frame), t] {
                      lowerThisThread();
                      return locate(image, t);
                    })});
    if (pending.size() >= inFlight) collectOldest();
  }
  while (!pending.isEmpty()) {
    cancel.throwIfCancelled();
    collectOldest();
  }
  out.samples = samples;
  out.counts = countMethods(out.samples);
  return out;
}

QCoro::Task<Track> track(QUrl url, double from, double to, bool subject, CancelFlag cancel) {
  const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
  // Raised when the worker stops, so a long track ends early at teardown.
  const CancelFlags::Held held = worker().hold(cancel);
  QFuture<std::optional<Track>> future =
      worker().run([path, from, to, subject, cancel]() -> std::optional<Track> {
        lowerThisThread();
        try {
          return trackHere(path, from, to, subject, cancel);
        } catch (const CancelledError&) {
          return std::nullopt;
        }
      });
  const std::optional<Track> result = co_await future;
  // A job the stopping worker dropped before it ran gives no result.
  if (!result || future.isCanceled() || cancel.isCancelled()) throw CancelledError{};
  co_return *result;
}

Sample locate(const QImage& image, double t) {
  if (image.isNull()) return centreSample(t, kNone);
  // The largest face is looked for among the large ones first, the scales
  // the cascades pass through fastest, and turned faces only when none
  // faces the camera; only a picture without one is searched at every
  // scale.
  FaceDetector& faces = FaceDetector::forThisThread();
  QList<QRectF> found = faces.detect(image, kLargeFace, true);
  if (found.isEmpty()) found = faces.detect(image);
  if (const auto face = reframeLargest(found))
    return {t, face->center().x(), face->center().y(), kFace};
  if (const auto body = reframeLargest(SubjectSegmenter::upperBodyBoxes(image)))
    return {t, body->center().x(), body->center().y(), kHuman};
  // The largest salient object of those above the confidence (the first of
  // equal ones): a large faint region does not hide a small clear one.
  QList<QRectF> clear;
  for (const SubjectSegmenter::Salient& o : SubjectSegmenter::salientBoxes(image))
    if (o.confidence > kConfidence) clear.append(o.box);
  if (const auto object = reframeLargest(clear))
    return {t, object->center().x(), object->center().y(), kAttention};
  return centreSample(t, kNone);
}

QList<Sample> smooth(const QList<Sample>& samples, double alpha, double minMove) {
  QList<Sample> out;
  if (samples.isEmpty()) return out;
  out.reserve(samples.size());
  const Sample& first = samples.first();
  double ax = first.method == kNone ? 0.5 : first.cx;
  double ay = first.method == kNone ? 0.5 : first.cy;
  double hx = ax, hy = ay;
  for (const Sample& s : samples) {
    if (s.method != kNone && s.method != kCenter) {
      ax += (s.cx - ax) * alpha;
      ay += (s.cy - ay) * alpha;
    }
    if (std::abs(ax - hx) >= minMove) hx = ax;
    if (std::abs(ay - hy) >= minMove) hy = ay;
    out.append({s.t, reframeRound3(hx), reframeRound3(hy), s.method});
  }
  return out;
}

Keyframes keyframes(const QList<Sample>& samples, QSizeF clipSize, QSizeF canvas) {
  Keyframes out;
  const double cw = clipSize.width(), ch = clipSize.height();
  const double vw = canvas.width(), vh = canvas.height();
  if (!(cw > 0) || !(ch > 0) || !(vw > 0) || !(vh > 0)) return out;
  const bool canvasLandscape = vw >= vh;
  const bool clipLandscape = !(cw < ch);
  const double s0 =
      canvasLandscape == clipLandscape ? std::max(vw / cw, vh / ch) : std::min(vw / cw, vh / ch);
  const double u = std::max({vw / (s0 * cw), vh / (s0 * ch), 1.0});
  const double dw = s0 * cw * u, dh = s0 * ch * u;
  const double px = std::max(0.0, (dw - vw) / 2), py = std::max(0.0, (dh - vh) / 2);
  out.scale = reframeRound3(u);
  out.panRange = reframeRound3(px / vw);
  for (const Sample& s : samples) {
    const double x = reframeRound3(std::clamp((0.5 - s.cx) * dw, -px, px) / vw);
    const double y = reframeRound3(std::clamp((0.5 - s.cy) * dh, -py, py) / vh);
    QList<Keyframe>& k = out.keyframes;
    const qsizetype n = k.size();
    if (n >= 2 && k[n - 1].x == x && k[n - 1].y == y && k[n - 2].x == x && k[n - 2].y == y)
      k[n - 1] = {s.t, out.scale, x, y};
    else
      k.append({s.t, out.scale, x, y});
  }
  return out;
}

ClipTransform transform(const Keyframes& frames, const std::optional<ClipTransform>& current) {
  ClipTransform t;
  if (current) {
    t.rotateDeg = current->rotateDeg;
    t.flipH = current->flipH;
    t.flipV = current->flipV;
  }
  t.scale = frames.scale;
  if (!frames.keyframes.isEmpty()) {
    t.x = frames.keyframes.first().x;
    t.y = frames.keyframes.first().y;
  }
  if (frames.keyframes.size() >= 2) {
    QList<ClipTransform::Keyframe> list;
    list.reserve(frames.keyframes.size());
    for (const Keyframe& k : frames.keyframes) list.append(k.toClip());
    t.keyframes = list;
  }
  return t;
}

WorkerPool& worker() {
  // The locating threads are made first, so they stop after the worker: a
  // track under way, its flag raised, still collects the frames it handed
  // them. The thread never expires, so the detectors it loads (kept per
  // thread) are loaded once.
  static WorkerPool& made = []() -> WorkerPool& {
    locators();
    WorkerPool& pool = Workers::named(QStringLiteral("qor.reframe"), 1);
    pool.setIdleExpiry(-1);
    return pool;
  }();
  return made;
}

WorkerPool& locators() {
  // Threads kept for their detectors; at the stop the frames handed over
  // are still located (a track waits for each), none taken afterwards.
  static WorkerPool& made = []() -> WorkerPool& {
    WorkerPool& pool = Workers::named(QStringLiteral("qor.reframe.locate"),
                                      std::clamp(QThread::idealThreadCount(), 1, kLocatingThreads),
                                      QThread::LowPriority, WorkerPool::Queued::run);
    pool.setIdleExpiry(-1);
    return pool;
  }();
  return made;
}

}  // namespace Reframe
