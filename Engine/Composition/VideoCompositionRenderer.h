#pragma once
// Drives the compositor over a video composition for export and frame
// capture: frame k at k × frameDuration finds its instruction, takes the
// frames of the tracks that instruction needs, starts one request and gets
// the results back in frame order.
//
// Thread contract: a renderer is driven from one thread (render() blocks
// it); cancel() may be called from any thread. Results are delivered on the
// thread that called render(), in frame order.

#include "Engine/Composition/CompositionRecords.h"
#include "Engine/Composition/QorCompositor.h"
#include "Platform/Media/Composition.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// The decoded frame of a composition track at a composition time: the last
// picture whose presentation time is at or before the mapped source time.
class TrackFrameSource {
 public:
  virtual ~TrackFrameSource() = default;
  // Called from the driving thread only, with times that mostly increase.
  virtual VideoFrame frameAt(int32_t trackID, const MediaTime& t) = 0;
  // Set once a read failed in a way that must not pass for a picture (a
  // file that stopped answering): the reason, for the user. A renderer
  // stops at the frame that met it. Driving thread only.
  virtual std::optional<QString> failure() const { return std::nullopt; }
};

struct CompositionFrameSourceOptions {
  // The time one read (an open, a seek, or the decoding up to one picture)
  // may take; restarted before each, so it bounds a stalled file, never the
  // length of a clip. A read that takes longer fails the source.
  std::chrono::milliseconds readBudget{10000};
};

// Frames of a composition's video tracks, one sequential decoder per track
// that seeks only when the source jumps (back in time, more than a second
// ahead, or to another file). A track, file or picture that cannot be read
// gives no frame; a read that runs out of its budget sets failure().
std::unique_ptr<TrackFrameSource> makeCompositionFrameSource(
    CompositionPtr composition, CompositionFrameSourceOptions options = {});

struct RenderedFrame {
  int64_t index = 0;
  MediaTime time;
  // Premultiplied ARGB32, an untouched source frame, or one mixed in its
  // sources' Y'CbCr samples (FrameComposer::composeYuv).
  VideoFrame frame;
};

class VideoCompositionRenderer {
 public:
  VideoCompositionRenderer(CompositionBuilder::VideoComposition composition,
                           std::unique_ptr<TrackFrameSource> frames);
  ~VideoCompositionRenderer();

  using Deliver = std::function<bool(const RenderedFrame&)>;
  // Renders frames 0 … count − 1 and calls `deliver` with each in order;
  // `deliver` returning false stops the run. The first error of a request
  // (none when every frame rendered or the run was cancelled).
  std::optional<CompositorError> render(int64_t count, const Deliver& deliver);

  // Output frame k of a span is composition time (firstFrame + k) frame
  // durations; RenderedFrame::index is k.
  struct Span {
    int64_t firstFrame = 0;
    int64_t count = 0;
  };
  // Per-frame work run on the compositor's lanes, in parallel, on each
  // composed frame before it is delivered (the encoder's colour conversion,
  // for example).
  using Prepare = std::function<VideoFrame(const VideoFrame&)>;
  // As above over `span`; `prepare` may be empty; a raised `stop` flag
  // (may be null, read from any thread) ends the run like cancel(). A
  // request that ends without a frame, other than by cancellation, is an
  // error (code 3); a frame source that failed (TrackFrameSource::failure)
  // ends the run with its reason (code 4), no frame of it delivered.
  std::optional<CompositorError> render(Span span, const Prepare& prepare,
                                        const std::atomic<bool>* stop, const Deliver& deliver);
  void cancel();

  struct Shared;  // what the requests in flight report into

 private:
  CompositionBuilder::VideoComposition composition_;
  std::unique_ptr<TrackFrameSource> frames_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<QorCompositor> compositor_;
};
