#include "Engine/MotionRenderer/MotionRenderer.h"

#include "Engine/MotionRenderer/MotionCompose.h"
#include "Engine/MotionRenderer/SurfaceFinish.h"
#include "Platform/Image/HexColor.h"
#include "Platform/Image/RasterKernels.h"
#include "Platform/Workers.h"

#include <QFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace MotionRenderer {
namespace {

thread_local std::optional<bool> exactFlag;
std::atomic<bool> wholeCanvasFrames{false};

// Draws motion-blur sub-frames ("com.qor.video.motion.subframes"). Its
// tasks never wait on the pool themselves, so callers on any thread may
// wait for them; at the pool's stop the queued ones still run, since a
// render waits for each, and a render that runs while the process ends
// still gets its sub-frames drawn.
WorkerPool& subFramePool() {
  static WorkerPool& pool = Workers::named(QStringLiteral("com.qor.video.motion.subframes"),
                                           std::max(2, QThread::idealThreadCount()),
                                           QThread::InheritPriority, WorkerPool::Queued::run);
  return pool;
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
  // A background replaces every pixel: no clear before it.
  QImage frame(canvas, QImage::Format_ARGB32_Premultiplied);
  if (frame.isNull()) return std::nullopt;
  if (backgroundColour(spec.background).alpha() == 0) frame.fill(Qt::transparent);
  drawInto(frame, spec, t, exact, assetURL, painters);
  return frame;
}

bool wholeCanvas() { return wholeCanvasFrames.load(std::memory_order_relaxed); }
void setWholeCanvas(bool on) { wholeCanvasFrames.store(on, std::memory_order_relaxed); }

QRect drawInto(QImage& frame, const MotionSpec& spec, double t, bool exact,
               const AssetURLProvider& assetURL, const Painters& painters) {
  if (frame.isNull()) return {};
  const QSize canvas = frame.size();
  const QRect whole(QPoint(), canvas);
  const ExactFramesScope scope(exact);
  const QColor background = backgroundColour(spec.background);
  if (background.alpha() > 0) frame.fill(background);  // every pixel replaced
  // The frame outside `layers` is the background, one value throughout.
  const QRgb outside =
      background.alpha() > 0 ? reinterpret_cast<const QRgb*>(frame.constScanLine(0))[0] : 0;
  QRect layers;
  FrameMemo memo;
  const QList<double> times = passTimes(spec, t);
  if (times.size() == 1) {
    Budget budget;
    ComposeCall call = topLevel(spec, t, canvas, budget, assetURL, &memo, painters);
    call.drawn = &layers;
    compose(spec.layers, frame, call);
  } else {
    // Each sub-frame on a clear canvas with a budget of its own, drawn side
    // by side (the calling thread takes the first); the average of the
    // part they drew goes over the background once.
    struct Sub {
      QImage image;
      QRect drawn;
    };
    auto subFrame = [&](double at) {
      const ExactFramesScope flag(exact);  // the flag is per thread
      Budget budget;
      Sub sub{clearCanvas(canvas), {}};
      ComposeCall call = topLevel(spec, at, canvas, budget, assetURL, &memo, painters);
      call.drawn = &sub.drawn;
      compose(spec.layers, sub.image, call);
      return sub;
    };
    QList<QFuture<Sub>> others;
    for (qsizetype j = 1; j < times.size(); ++j)
      others.append(subFramePool().run([subFrame, t = times[j]] { return subFrame(t); }));
    QList<Sub> subs{subFrame(times[0])};
    for (QFuture<Sub>& f : others) subs.append(f.result());
    for (const Sub& sub : subs) layers = layers.united(sub.drawn);
    if (wholeCanvas()) layers = whole;
    if (!layers.isEmpty()) {
      RasterKernels::PictureSum sum(layers.width(), layers.height());
      for (const Sub& sub : subs) sum.add(layers == whole ? sub.image : sub.image.copy(layers));
      const QImage average = sum.averaged(int(times.size()));
      QPainter painter(&frame);
      painter.drawImage(layers.topLeft(), average);
    }
  }
  if (wholeCanvas()) {
    applySurface(spec.surface, frame, t, canvas);
    return whole;
  }
  const QRect finished = applySurface(spec.surface, frame, t, canvas, layers, outside);
  return background.alpha() > 0 ? whole : finished;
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
