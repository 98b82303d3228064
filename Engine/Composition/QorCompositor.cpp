#include "Engine/Composition/QorCompositor.h"

#include "Engine/Composition/FrameComposer.h"

#include <QThread>

#include <algorithm>

int QorCompositor::lanesFor(int processors) {
  const int t = std::max(processors, 0) / 3;
  return std::min(t >= 3 ? t : 2, 4);
}

int QorCompositor::lanes() {
  static const int n = lanesFor(QThread::idealThreadCount());
  return n;
}

// Waiting work items hold pool threads while blocked on the semaphore, as
// on a concurrent queue; a few more threads than lanes keep the queue
// moving behind them.
QorCompositor::QorCompositor()
    : pool_(QStringLiteral("qor.compositor"), lanes() * 2, QThread::InheritPriority,
            WorkerPool::Queued::run),
      inFlight_(lanes()) {}

QorCompositor::~QorCompositor() { pool_.waitForDone(); }

void QorCompositor::startRequest(std::shared_ptr<CompositionRequest> request) {
  int64_t g0;
  {
    std::lock_guard guard(stateLock_);
    g0 = generation_;
  }
  pool_.start([this, request = std::move(request), g0] { work(request, g0); });
}

void QorCompositor::cancelAllPendingRequests() {
  std::lock_guard guard(stateLock_);
  ++generation_;
}

void QorCompositor::work(const std::shared_ptr<CompositionRequest>& request,
                         int64_t startGeneration) {
  inFlight_.acquire();
  struct Release {
    std::counting_semaphore<64>& s;
    ~Release() { s.release(); }
  } release{inFlight_};

  int64_t g;
  {
    std::lock_guard guard(stateLock_);
    g = generation_;
  }
  if (g > startGeneration) {
    request->finishCancelled();
    return;
  }
  const auto base = request->instruction();
  const auto* instruction = dynamic_cast<const QorInstruction*>(base.get());
  if (!instruction) {
    request->finishWithError(
        {QStringLiteral("com.qor.video"), 1, QStringLiteral("Unexpected instruction")});
    return;
  }
  const double seconds = request->compositionTime().seconds();
  const FrameComposer::FrameSource frames = [&](const QorLayer& l) {
    return request->sourceFrame(l.trackID);
  };

  // One untouched full-frame source goes out as it came in.
  if (auto same = FrameComposer::passThrough(instruction->layers, instruction->motions,
                                             instruction->renderSize, seconds, frames)) {
    request->finish(std::move(*same));
    return;
  }
  // Untouched sources mixed (a dissolve) or drawn over (a title) keep
  // their own samples.
  if (auto mixed = FrameComposer::composeYuv(instruction->layers, instruction->motions,
                                             instruction->renderSize, seconds, frames,
                                             request->services())) {
    request->finish(std::move(*mixed));
    return;
  }
  QImage buffer = request->newOutputBuffer();
  if (buffer.isNull()) {
    request->finishWithError(
        {QStringLiteral("com.qor.video"), 2, QStringLiteral("No output buffer")});
    return;
  }
  if (buffer.size() == instruction->renderSize) {
    FrameComposer::composeInto(buffer, instruction->layers, instruction->motions, seconds,
                               FrameComposer::kFull, instruction->exact, frames,
                               request->services());
  } else {
    const QImage image = FrameComposer::compose(
        instruction->layers, instruction->motions, instruction->renderSize, seconds,
        FrameComposer::kFull, instruction->exact, frames, request->services());
    buffer = image.scaled(buffer.size()).convertToFormat(buffer.format());
  }
  request->finish(VideoFrame::fromImage(std::move(buffer)));
}
