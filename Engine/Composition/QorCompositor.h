#pragma once
// The compositor that draws every frame of export and frame capture: it
// takes one request per output frame (the instruction of the frame's
// segment, the decoded frames of the tracks it needs and the composition's
// render services), hands them to the frame composer and finishes the
// request with the composed picture: an untouched source as it came, layers
// of untouched sources mixed in their own Y'CbCr samples, anything else
// drawn in the working format. A still image's layer is a track of one
// picture like any other (its frames come with the request).
//
// Thread contract: startRequest() and cancelAllPendingRequests() may be
// called from any thread and return at once. Requests are composed on the
// compositor's own pool, at most `lanes()` at a time; the others wait.
// Each request is finished exactly once, on a pool thread. The destructor
// waits for the requests already started.

#include "Engine/Composition/QorInstruction.h"
#include "Engine/Composition/RenderServices.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/Workers.h"

#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <semaphore>

// An error the compositor reports for a request: domain "com.qor.video",
// code 1 (the instruction is not one of ours) or 2 (no output buffer).
struct CompositorError {
  QString domain = QStringLiteral("com.qor.video");
  int code = 0;
  QString message;
};

// One output frame to compose. Implemented by the renderer that drives the
// compositor.
class CompositionRequest {
 public:
  virtual ~CompositionRequest() = default;
  virtual MediaTime compositionTime() const = 0;
  // The instruction of the frame's segment, of whatever kind the driver
  // holds; the compositor composes only QorInstructions.
  virtual std::shared_ptr<const VideoCompositionInstruction> instruction() const = 0;
  // The decoded frame of a composition track at this time; null when none.
  virtual VideoFrame sourceFrame(int32_t trackID) const = 0;
  // A fresh output picture of the render size (premultiplied ARGB32); a
  // null image when none can be had.
  virtual QImage newOutputBuffer() = 0;
  // What draws the frame's motion placements and mattes: the services of
  // the composition the instruction comes from (the real ones unless the
  // driver says otherwise). Must outlive the request.
  virtual const RenderServices& services() const { return RenderServices::standard(); }
  virtual void finish(VideoFrame composed) = 0;
  virtual void finishCancelled() = 0;
  virtual void finishWithError(const CompositorError& error) = 0;
};

class QorCompositor {
 public:
  // How many frames are composed at once on a machine with `processors`
  // processors: processors / 3 when that is at least 3, else 2, never more
  // than 4.
  static int lanesFor(int processors);
  // lanesFor() of this machine's processor count, computed once.
  static int lanes();

  QorCompositor();
  ~QorCompositor();
  QorCompositor(const QorCompositor&) = delete;
  QorCompositor& operator=(const QorCompositor&) = delete;

  void startRequest(std::shared_ptr<CompositionRequest> request);
  // Requests started before this call and not yet given a lane finish as
  // cancelled; requests started after it proceed.
  void cancelAllPendingRequests();

 private:
  void work(const std::shared_ptr<CompositionRequest>& request, int64_t startGeneration);

  WorkerPool pool_;  // every request started runs, so each is finished
  std::counting_semaphore<64> inFlight_;
  std::mutex stateLock_;
  int64_t generation_ = 0;  // only grows
};
