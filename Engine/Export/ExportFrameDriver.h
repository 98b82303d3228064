#pragma once
// Drives the compositor over a span of a video composition for export:
// output frame k is composition time `first` + k frame durations, rendered
// with the instruction of that time and delivered in order. Unlike the
// renderer for frame capture it starts anywhere (an in point) and stops as
// soon as a shared cancel flag is raised.
//
// Thread contract: run() blocks the thread that calls it and delivers on
// it; the cancel flag may be raised from any thread. Requests in flight
// are bounded (twice the compositor's lanes), so composed pictures never
// pile up ahead of the encoder.

#include "Engine/Composition/CompositionRecords.h"
#include "Engine/Composition/VideoCompositionRenderer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ExportFrameDriver {

struct Span {
  int64_t firstFrame = 0;  // in frame durations from composition time 0
  int64_t count = 0;
};

// `prepare` (may be empty) runs on the compositor's lanes for each composed
// frame, in parallel: the place for per-frame work the encoder would
// otherwise do in order (colour conversion). `deliver` gets output index k
// (0-based) and the prepared frame; false stops the run. The first compositor error, if any; none
// when every frame was delivered, delivery stopped or the run was cancelled.
std::optional<QString> run(const CompositionBuilder::VideoComposition& composition,
                           TrackFrameSource& frames, Span span, const std::atomic<bool>& cancelled,
                           const std::function<VideoFrame(const VideoFrame&)>& prepare,
                           const std::function<bool(int64_t, const VideoFrame&)>& deliver);

}  // namespace ExportFrameDriver
