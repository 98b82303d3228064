#pragma once
// The worker half of one export: renders a built composition's span to a
// file through the compositor (pictures) and the audio render engine
// (sound), into the movie writer. Knows nothing of the exporter's
// published state; it reports progress and honours cancellation through
// ExportControl.
//
// Thread contract: run() blocks a worker thread. ExportControl is shared
// with the main thread: its fields are atomics, read and raised from any
// thread.
//
// A movie holds every frame that starts before the span's end, each lasting
// one frame: the picture ends at the frame count times the frame, and the
// sound is padded with the mix's silence to end with it. A sound-only file
// ends at the span's end.

#include "Engine/Composition/CompositionRecords.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Platform/Media/MovieWriter.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

struct ExportControl {
  std::atomic<bool> cancelled{false};
  std::atomic<int64_t> done{0};  // frames written (sound only: samples)
  std::atomic<int64_t> due{0};   // frames to write (sound only: samples)
  // Tests: called on the worker after each picture is written.
  std::function<void(int64_t written)> afterFrame;
};

struct ExportJobInput {
  QString path;                  // the file to write (a temporary name beside the destination)
  MovieWriterSettings settings;  // video settings without a size: taken from `video`
  std::shared_ptr<Composition> composition;
  std::optional<CompositionBuilder::VideoComposition> video;  // none for sound only
  std::shared_ptr<AudioMix> audioMix;                         // may be null
  bool withAudio = false;  // the composition has a sound track to write
  double start = 0;        // composition seconds
  double end = 0;
  CompositionFrameSourceOptions frames;  // how the clips' pictures are read
};

namespace ExportJob {

// Empty on success, the failure's text otherwise (ignored when cancelled).
// The file at `input.path` may be left partly written on failure or
// cancellation; the caller removes it.
std::optional<QString> run(const ExportJobInput& input, ExportControl& control);

}  // namespace ExportJob
