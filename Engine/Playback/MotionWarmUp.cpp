#include "Engine/Playback/MotionWarmUp.h"

#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Platform/Cancel.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QThreadPool>

#include <mutex>
#include <optional>

namespace MotionWarmUp {
namespace {

struct MainState {  // main thread only
  RecordList<MotionClip> warmed;
  bool hasWarmed = false;
  std::optional<CancelFlag> task;
};

MainState& mainState() {
  static MainState s;
  return s;
}

std::mutex& drawLock() {
  static std::mutex m;
  return m;
}
Draw& drawSlot() {
  static Draw d;
  return d;
}

// Never destroyed; a warm-up under way is cancelled and waited for when the
// application object goes, before the statics it draws with are torn down.
QThreadPool& pool() {
  static QThreadPool* p = [] {
    auto* made = new QThreadPool;
    made->setObjectName(QStringLiteral("com.qor.video.motion.warm"));
    made->setMaxThreadCount(1);
    made->setThreadPriority(QThread::LowPriority);
    qAddPostRoutine([] {
      if (auto& task = mainState().task) task->cancel();
      pool().clear();
      pool().waitForDone();
    });
    return made;
  }();
  return *p;
}

void defaultDraw(const MotionSpec& spec, double at, QSize canvas,
                 const MotionRenderer::AssetURLProvider& assetURL) {
  (void)MotionRenderer::image(spec, at, canvas, false, assetURL);
}

}  // namespace

double warmTime(double duration) { return duration >= 0.2 ? std::min(0.25, duration * 0.5) : 0.1; }

void warm(const ProjectState& state) {
  MainState& s = mainState();
  if (s.hasWarmed && state.motions == s.warmed) return;
  s.warmed = state.motions;
  s.hasWarmed = true;
  QList<MotionClip> motions = state.motions;
  if (s.task) s.task->cancel();
  s.task.reset();
  if (motions.isEmpty()) return;

  const QSize canvas = canvasRatioRenderSize(state.ratio).toSize();
  QHash<QString, QUrl> media;
  for (const MediaAsset& a : state.library) {
    const QString id = uuidText(a.id);
    if (!media.contains(id)) media.insert(id, a.url);
  }
  Draw draw;
  {
    std::lock_guard g(drawLock());
    draw = drawSlot() ? drawSlot() : Draw(&defaultDraw);
  }
  CancelFlag cancel;
  s.task = cancel;
  if (motions.size() > kMaxClips) motions.resize(kMaxClips);
  pool().start([motions, canvas, media, draw, cancel] {
    const MotionRenderer::AssetURLProvider lookup = MotionRenderer::assetLookup(media);
    for (const MotionClip& clip : motions) {
      if (cancel.isCancelled()) return;
      draw(clip.spec, warmTime(clip.spec.durationSeconds), canvas, lookup);
      QThread::yieldCurrentThread();
    }
  });
}

void setDraw(Draw draw) {
  std::lock_guard g(drawLock());
  drawSlot() = std::move(draw);
}

void waitForDone() { pool().waitForDone(); }

void reset() {
  MainState& s = mainState();
  if (s.task) s.task->cancel();
  s.task.reset();
  s.warmed = {};
  s.hasWarmed = false;
  pool().waitForDone();
}

}  // namespace MotionWarmUp
