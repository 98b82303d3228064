#include "Engine/Color/ClipColour.h"

#include "Engine/Project/ProjectStore.h"
#include "Engine/Subject/SubjectMaskCache.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace ClipColour {

namespace {

constexpr double kFractions[] = {0.25, 0.5, 0.75, 0.1, 0.4, 0.6, 0.9};

}  // namespace

Frame render(const Renderer& renderer, const ProjectState& state, double atSeconds,
             double maxSize) {
  Frame frame;
  try {
    FrameCapture::Rendered rendered = renderer(state, atSeconds, maxSize);
    if (rendered.image.isNull()) {
      frame.error = QorError::captureFailed(FrameCapture::Reason::noFrames).errorDescription();
      return frame;
    }
    frame.image = std::move(rendered.image);
    frame.seconds = rendered.seconds;
  } catch (const QorError& e) {
    frame.error = e.errorDescription();
  } catch (const std::exception& e) {
    frame.error = QString::fromUtf8(e.what());
  }
  return frame;
}

MatteLookup leastMatteLookup() {
  return [](const QUrl&, double, const SubjectMaskMode&) { return QImage(); };
}

MatteLookup cacheMatteLookup() {
  return [](const QUrl& source, double seconds, const SubjectMaskMode& mode) {
    return SubjectMaskCache::shared().matte(source, seconds, mode);
  };
}

// A render stuck in a hanging read must not hold up quitting: the pool's
// stop leaves it running.
WorkerPool& pool() {
  static WorkerPool& p = []() -> WorkerPool& {
    WorkerPool& made =
        Workers::named(QStringLiteral("qor.colourReads"), kBatch, QThread::InheritPriority);
    made.neverJoin();
    return made;
  }();
  return p;
}

QList<double> sampleTimes(const ProjectState& state, const VideoClip& clip) {
  QList<const VideoClip*> covering;
  for (const VideoClip& c : state.clips)
    if (c.track > clip.track && !state.disabledVideoTracks.contains(c.track)) covering.append(&c);
  const double length = clip.effectiveDuration();
  QList<double> all;
  QList<double> kept;
  for (double f : kFractions) {
    const double t = clip.timelineStart + f * length;
    all.append(t);
    const bool covered = std::any_of(covering.begin(), covering.end(), [t](const VideoClip* c) {
      return c->timelineStart <= t && t < c->timelineEnd();
    });
    if (!covered) kept.append(t);
  }
  if (kept.isEmpty()) kept = all;
  return kept.mid(0, kMostSamples);
}

QCoro::Task<std::optional<ColorRead>> read(QPointer<ProjectStore> store, VideoClip clip,
                                           std::optional<SubjectMaskMode> subject,
                                           std::optional<QRectF> region, Services services) {
  if (!store) co_return std::nullopt;
  const QList<double> times = sampleTimes(store->state(), clip);
  QList<ColorRead> reads;
  for (double t : times) {
    if (!store) break;
    ProjectState state = store->state();
    QImage matte;
    if (subject) {
      matte = services.matte(clip.sourceURL, clip.sourceTime(t), *subject);
    }
    QFuture<std::optional<ColorRead>> pending =
        onWorker<std::optional<ColorRead>>([renderer = services.renderer, state = std::move(state),
                                            t, matte, region]() -> std::optional<ColorRead> {
          const Frame frame = render(renderer, state, t, kReadSize);
          if (!frame.image) return std::nullopt;
          return ColorRead::measure(*frame.image, region, matte.isNull() ? nullptr : &matte);
        });
    const std::optional<ColorRead> measured = co_await pending;
    if (measured) reads.append(*measured);
  }
  if (reads.isEmpty()) co_return std::nullopt;
  co_return ColorRead::combine(reads);
}

QCoro::Task<QHash<QUuid, ColorRead>> readAll(QPointer<ProjectStore> store, QList<VideoClip> clips,
                                             std::optional<SubjectMaskMode> subject,
                                             Services services) {
  QHash<QUuid, ColorRead> out;
  for (qsizetype first = 0; first < clips.size(); first += kBatch) {
    // The batch's reads start at once (tasks run eagerly to their first
    // await) and are joined in order, so the next batch waits for all.
    std::vector<std::pair<QUuid, QCoro::Task<std::optional<ColorRead>>>> batch;
    for (qsizetype i = first; i < std::min(first + kBatch, clips.size()); ++i)
      batch.emplace_back(clips.at(i).id, read(store, clips.at(i), subject, std::nullopt, services));
    for (auto& [id, task] : batch)
      if (std::optional<ColorRead> r = co_await std::move(task)) out.insert(id, *r);
  }
  co_return out;
}

}  // namespace ClipColour
