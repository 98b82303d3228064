#include "Engine/Color/FrameCapture.h"

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/QorCompositor.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Platform/Image/PixelOps.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/Media/ThumbnailReader.h"
#include "Platform/Workers.h"

#include <QDir>
#include <QFileInfo>

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <variant>

namespace FrameCapture {

namespace {

constexpr int kMaxTiles = 35;
constexpr double kSheetTolerance = 0.75;

[[noreturn]] void fail(const QString& reason) { throw QorError::captureFailed(reason); }

double toGrid(double seconds) { return std::round(seconds * 600) / 600; }

// One compositor request whose result is waited for.
class OneFrame final : public CompositionRequest {
 public:
  OneFrame(MediaTime t, QorInstructionPtr instruction, std::map<int32_t, VideoFrame> frames,
           QSize size, const RenderServices& services)
      : time_(t),
        instruction_(std::move(instruction)),
        frames_(std::move(frames)),
        size_(size),
        services_(services) {}

  MediaTime compositionTime() const override { return time_; }
  std::shared_ptr<const VideoCompositionInstruction> instruction() const override {
    return instruction_;
  }
  VideoFrame sourceFrame(int32_t trackID) const override {
    auto it = frames_.find(trackID);
    return it == frames_.end() ? VideoFrame{} : it->second;
  }
  QImage newOutputBuffer() override { return QImage(size_, QImage::Format_ARGB32_Premultiplied); }
  const RenderServices& services() const override { return services_; }
  void finish(VideoFrame composed) override { done_.set_value(std::move(composed)); }
  void finishCancelled() override { done_.set_value(CompositorError{{}, 0, QString()}); }
  void finishWithError(const CompositorError& error) override { done_.set_value(error); }

  std::future<std::variant<VideoFrame, CompositorError>> result() { return done_.get_future(); }

 private:
  MediaTime time_;
  QorInstructionPtr instruction_;
  std::map<int32_t, VideoFrame> frames_;
  QSize size_;
  const RenderServices& services_;  // the composition's; outlives the wait
  std::promise<std::variant<VideoFrame, CompositorError>> done_;
};

// The project's composition, drawn one frame at a time at a size fitted
// into a square.
class TimelineFrames {
 public:
  TimelineFrames(const ProjectState& state, double maxSize) {
    if (state.clips.isEmpty() && state.motions.isEmpty()) fail(Reason::timelineEmpty);
    built_ = CompositionBuilder::buildNow(state, {true, true});
    if (!built_.videoComposition) fail(Reason::timelineEmpty);
    const int side = std::max(1, int(std::floor(maxSize)));
    const QSize size = StillFrame::fitSize(built_.videoComposition->renderSize, QSize(side, side));
    auto fitted = CompositionBuilder::makeVideoComposition(built_.layers, state, size, true);
    if (!fitted) fail(Reason::timelineEmpty);
    composition_ = std::move(*fitted);
    // Behind-subject titles and subject-masked effects as the export draws
    // them: the matte of this very frame, from the shared matte cache.
    composition_.services.subjectMatte = SubjectMaskCache::renderProvider();
    frames_ = makeCompositionFrameSource(built_.composition);
  }

  // The frame at `seconds` (on the 1/600 s grid) and its time.
  Rendered frameAt(double seconds) {
    const MediaTime t = MediaTime::make(std::llround(seconds * 600), 600);
    const QorInstructionPtr instruction = composition_.instructionAt(t);
    if (!instruction) throw QorError::readFailed(QStringLiteral("Unexpected instruction"));
    std::map<int32_t, VideoFrame> sources;
    for (int32_t id : instruction->requiredSourceTrackIDs())
      if (!sources.count(id)) sources[id] = frames_->frameAt(id, t);
    if (auto why = frames_->failure()) throw QorError::readFailed(*why);
    auto request = std::make_shared<OneFrame>(t, instruction, sources, composition_.renderSize,
                                              composition_.services);
    auto pending = request->result();
    compositor_.startRequest(request);
    auto outcome = pending.get();
    if (auto* error = std::get_if<CompositorError>(&outcome))
      throw QorError::readFailed(error->message.isEmpty()
                                     ? QStringLiteral("A frame could not be composed")
                                     : error->message);
    const VideoFrame& frame = std::get<VideoFrame>(outcome);
    // A source frame passed through untouched is still in its own format.
    const QImage image = frame.image.isNull() ? Pixels::toWorking(frame) : frame.image;
    if (image.isNull()) throw QorError::readFailed(QStringLiteral("A frame could not be composed"));
    return {image.convertToFormat(QImage::Format_RGBA8888), std::round(t.seconds() * 1000) / 1000};
  }

 private:
  CompositionBuilder::Built built_;
  CompositionBuilder::VideoComposition composition_;
  std::unique_ptr<TrackFrameSource> frames_;
  QorCompositor compositor_;
};

double timelineTime(const ProjectState& state, double atSeconds) {
  const double end = std::max(0.0, DocumentQueries::totalDuration(state) - 0.05);
  const double at = std::isfinite(atSeconds) ? atSeconds : 0.0;
  return std::min(std::max(0.0, at), end);
}

QString resolved(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The resolved form of `path` when the allowance admits it; the file is
// opened by that form, so what was judged is what is read.
QString admitted(const QString& path, const Allowance& allowed) {
  if (path.isEmpty() || !allowed) fail(Reason::notAllowed);
  const QString target = resolved(path);
  if (!allowed(target)) fail(Reason::notAllowed);
  return target;
}

// Sheet of a file's frames at `times`, each within the sheet tolerance.
Sheet fileSheet(const QString& path, const QList<double>& times) {
  if (times.isEmpty()) fail(Reason::emptyRange);
  QList<std::pair<double, QImage>> frames;
  auto opened = ThumbnailReader::open(path);
  if (opened) {
    ThumbnailReader& reader = opened.value();
    for (double t : times.mid(0, kMaxTiles)) {
      auto image = reader.frame(toGrid(t), kSheetTolerance, QSize(320, 320));
      if (!image) continue;
      double at = reader.lastSeconds();
      if (std::isnan(at)) at = toGrid(std::max(0.0, t));
      if (!frames.isEmpty() && std::fabs(at - frames.last().first) < 0.01) continue;
      frames.append({at, image.value()});
    }
  }
  if (frames.isEmpty()) fail(Reason::noFrames);
  return drawSheet(frames);
}

double fileDuration(const QString& path) {
  auto probed = MediaProbe::probe(path);
  if (!probed) throw QorError::readFailed(probed.error().message);
  return probed.value().durationValid ? probed.value().duration : 0.0;
}

// Captures run on a pool of their own. On Qt's global pool a capture could
// starve what it waits for: Qt scales a large picture in bands on that same
// pool and waits for them, so captures holding every thread of it (two on a
// two-core machine) would wait for ever. Stopped with the application
// object: queued captures dropped, the running ones waited for.
WorkerPool& capturePool() {
  static WorkerPool& made =
      Workers::named(QStringLiteral("qor.frameCapture"),
                     std::max(2, QThread::idealThreadCount() / 2), QThread::InheritPriority);
  return made;
}

template <class T>
QCoro::Task<T> onPool(std::function<T()> work) {
  using Outcome = std::variant<T, QorError>;
  auto future = capturePool().run([work]() -> Outcome {
    try {
      return work();
    } catch (const QorError& error) {
      return error;
    }
  });
  Outcome outcome = co_await future;
  if (auto* error = std::get_if<QorError>(&outcome)) throw *error;
  co_return std::get<T>(std::move(outcome));
}

}  // namespace

bool belongsToProject(const ProjectState& project, const QString& path) {
  if (path.isEmpty()) return false;
  const QString target = resolved(path);
  for (const MediaAsset& asset : project.library)
    if (asset.url.isLocalFile() && resolved(asset.url.toLocalFile()) == target) return true;
  for (const MediaSource& source : project.sources) {
    if (source.path.isEmpty()) continue;
    QString root = resolved(source.path);
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
    if (target.startsWith(root)) return true;
  }
  return false;
}

Allowance belongsToProject(ProjectState project) {
  return [project = std::move(project)](const QString& path) {
    return belongsToProject(project, path);
  };
}

Rendered renderedFrameNow(const ProjectState& state, double atSeconds, double maxSize) {
  TimelineFrames frames(state, maxSize);
  return frames.frameAt(timelineTime(state, atSeconds));
}

Capture captureNow(const ProjectState& state, double atSeconds) {
  const Rendered frame = renderedFrameNow(state, atSeconds, 768);
  Capture c;
  c.stats = computeStats(frame.image);
  const QByteArray jpeg = jpegData(frame.image, 0.8);
  if (jpeg.isEmpty()) fail(Reason::jpegFailed);
  c.jpegBase64 = QString::fromLatin1(jpeg.toBase64());
  c.width = frame.image.width();
  c.height = frame.image.height();
  c.timeSeconds = frame.seconds;
  return c;
}

Sheet contactSheetNow(const ProjectState& state, const QList<double>& times) {
  if (state.clips.isEmpty() && state.motions.isEmpty()) fail(Reason::timelineEmpty);
  if (times.isEmpty()) fail(Reason::emptyRange);
  TimelineFrames frames(state, 320);
  QList<std::pair<double, QImage>> decoded;
  for (double t : times.mid(0, kMaxTiles)) {
    Rendered r;
    try {
      r = frames.frameAt(std::max(0.0, t));
    } catch (const QorError&) {
      continue;  // a frame that does not render only loses its tile
    }
    if (!decoded.isEmpty() && std::fabs(r.seconds - decoded.last().first) < 0.01) continue;
    decoded.append({r.seconds, r.image});
  }
  if (decoded.isEmpty()) fail(Reason::noFrames);
  return drawSheet(decoded);
}

Sheet contactSheetNow(const ProjectState& state, std::optional<double> fromSeconds,
                      std::optional<double> toSeconds, int count) {
  if (state.clips.isEmpty() && state.motions.isEmpty()) fail(Reason::timelineEmpty);
  return contactSheetNow(
      state, rangeTimes(DocumentQueries::totalDuration(state), fromSeconds, toSeconds, count));
}

Sheet fileContactSheetNow(const QString& path, const Allowance& allowed,
                          const QList<double>& times) {
  return fileSheet(admitted(path, allowed), times);
}

Sheet fileContactSheetNow(const QString& path, const Allowance& allowed,
                          std::optional<double> fromSeconds, std::optional<double> toSeconds,
                          int count) {
  const QString file = admitted(path, allowed);
  return fileSheet(file, rangeTimes(fileDuration(file), fromSeconds, toSeconds, count));
}

QByteArray sourceFrameNow(const QString& path, const Allowance& allowed, double sourceSeconds,
                          const std::optional<ClipTransform>& orientation) {
  const QString file = admitted(path, allowed);
  const double at = std::isfinite(sourceSeconds) ? std::max(0.0, sourceSeconds) : 0.0;
  auto frame = StillFrame::frame(file, at, QSize(1920, 1920));
  if (!frame) throw QorError::readFailed(frame.error().message);
  const QByteArray jpeg = jpegData(applyOrientation(orientation, frame.value()), 0.9);
  if (jpeg.isEmpty()) fail(Reason::jpegFailed);
  return jpeg;
}

QList<double> rangeTimes(double duration, std::optional<double> fromSeconds,
                         std::optional<double> toSeconds, int count) {
  const double start = fromSeconds ? std::max(0.0, *fromSeconds) : 0.0;
  const double end = toSeconds ? std::min(*toSeconds, duration) : duration;
  if (!(end > start)) fail(Reason::emptyRange);
  const int n = std::clamp(count, 4, kMaxTiles);
  QList<double> times;
  for (int i = 0; i < n; ++i) times.append(start + (i + 0.5) * (end - start) / n);
  return times;
}

QCoro::Task<Rendered> renderedFrame(ProjectState state, double atSeconds, double maxSize) {
  return onPool<Rendered>([=] { return renderedFrameNow(state, atSeconds, maxSize); });
}

QCoro::Task<Capture> capture(ProjectState state, double atSeconds) {
  return onPool<Capture>([=] { return captureNow(state, atSeconds); });
}

QCoro::Task<Sheet> contactSheet(ProjectState state, QList<double> times) {
  return onPool<Sheet>([=] { return contactSheetNow(state, times); });
}

QCoro::Task<Sheet> contactSheet(ProjectState state, std::optional<double> fromSeconds,
                                std::optional<double> toSeconds, int count) {
  return onPool<Sheet>([=] { return contactSheetNow(state, fromSeconds, toSeconds, count); });
}

QCoro::Task<Sheet> contactSheet(QString path, Allowance allowed, QList<double> times) {
  return onPool<Sheet>([=] { return fileContactSheetNow(path, allowed, times); });
}

QCoro::Task<Sheet> contactSheet(QString path, Allowance allowed, std::optional<double> fromSeconds,
                                std::optional<double> toSeconds, int count) {
  return onPool<Sheet>(
      [=] { return fileContactSheetNow(path, allowed, fromSeconds, toSeconds, count); });
}

QCoro::Task<QByteArray> sourceFrame(QString path, Allowance allowed, double sourceSeconds,
                                    std::optional<ClipTransform> orientation) {
  return onPool<QByteArray>(
      [=] { return sourceFrameNow(path, allowed, sourceSeconds, orientation); });
}

}  // namespace FrameCapture
