#include "Engine/MotionRenderer/MotionRenderer.h"

#include "Engine/MotionRenderer/MotionCompose.h"
#include "Engine/MotionRenderer/SurfaceFinish.h"
#include "Platform/Image/HexColor.h"
#include "Platform/Image/RasterKernels.h"

#include <QFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace MotionRenderer {
namespace {

thread_local std::optional<bool> exactFlag;

// Draws motion-blur sub-frames ("com.qor.video.motion.subframes"). Its
// tasks never wait on the pool themselves, so callers on any thread may
// wait for them. Never destroyed: a render may run while the process ends.
QThreadPool& subFramePool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setObjectName(QStringLiteral("com.qor.video.motion.subframes"));
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    return p;
  }();
  return *pool;
}

ComposeCall topLevel(const MotionSpec& spec, double t, QSize canvas, Budget& budget,
                     const AssetURLProvider& assetURL, FrameMemo* memo, const Painters& painters) {
  ComposeCall call;
  call.canvas = canvas;
  call.time = t;
  call.clipDuration = spec.durationSeconds;
  call.depth = 0;
  call.budget = &budget;
  call.camera = spec.camera;
  call.assetURL = assetURL;
  call.memo = memo;
  call.painters = &painters;
  return call;
}

}  // namespace

bool exactFrames() { return exactFlag.value_or(false); }

ExactFramesScope::ExactFramesScope(bool exact) : saved_(exactFlag) { exactFlag = exact; }
ExactFramesScope::~ExactFramesScope() { exactFlag = saved_; }
std::optional<bool> ExactFramesScope::current() { return exactFlag; }

QColor backgroundColour(const QString& background) {
  if (background.toLower() == u"transparent") return QColor(Qt::transparent);
  return colorFromHex(background).value_or(QColor(Qt::black));
}

QList<double> passTimes(const MotionSpec& spec, double t) {
  int n = 0;
  for (const MotionLayer& l : spec.layers) n = std::max(n, l.motionBlurSamples);
  if (n < 2) return {t};
  n = std::min(n, kMaxSubFrames);
  QList<double> times;
  for (int j = 0; j < n; ++j) times.append(t + (double(j) / (n - 1) - 0.5) * kShutter);
  return times;
}

std::optional<QImage> image(const MotionSpec& spec, double t, QSize canvas, bool exact,
                            const AssetURLProvider& assetURL, const Painters& painters) {
  if (canvas.isEmpty()) return std::nullopt;
  const ExactFramesScope scope(exact);
  QImage frame = clearCanvas(canvas);
  if (frame.isNull()) return std::nullopt;
  frame.fill(backgroundColour(spec.background));
  FrameMemo memo;
  const QList<double> times = passTimes(spec, t);
  if (times.size() == 1) {
    Budget budget;
    compose(spec.layers, frame, topLevel(spec, t, canvas, budget, assetURL, &memo, painters));
  } else {
    // Each sub-frame on a clear canvas with a budget of its own, drawn side
    // by side (the calling thread takes the first); the average goes over
    // the background once.
    auto subFrame = [&](double at) {
      const ExactFramesScope flag(exact);  // the flag is per thread
      Budget budget;
      QImage sub = clearCanvas(canvas);
      compose(spec.layers, sub, topLevel(spec, at, canvas, budget, assetURL, &memo, painters));
      return sub;
    };
    QList<QFuture<QImage>> others;
    for (qsizetype j = 1; j < times.size(); ++j)
      others.append(QtConcurrent::run(&subFramePool(), subFrame, times[j]));
    RasterKernels::PictureSum sum(canvas.width(), canvas.height());
    sum.add(subFrame(times[0]));
    for (QFuture<QImage>& f : others) sum.add(f.result());
    const QImage average = sum.averaged(int(times.size()));
    QPainter painter(&frame);
    painter.drawImage(QPointF(0, 0), average);
  }
  applySurface(spec.surface, frame, t, canvas);
  return frame;
}

QList<HitBox> hitBoxes(const MotionSpec& spec, double t, QSize canvas,
                       const AssetURLProvider& assetURL, const Painters& painters) {
  QList<HitBox> boxes;
  if (canvas.isEmpty()) return boxes;
  QImage scratch;  // a recording pass draws nothing
  Budget budget;
  FrameMemo memo;
  ComposeCall call = topLevel(spec, t, canvas, budget, assetURL, &memo, painters);
  call.record = [&boxes](const HitBox& b) { boxes.append(b); };
  compose(spec.layers, scratch, call);
  return boxes;
}

}  // namespace MotionRenderer
