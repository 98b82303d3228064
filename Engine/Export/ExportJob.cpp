#include "Engine/Export/ExportJob.h"

#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Platform/Media/AudioRender.h"

#include <cmath>
#include <vector>

namespace ExportJob {
namespace {

// Sound is rendered in steps of this many frames between pictures, and in
// steps of it for a sound-only file.
constexpr int kAudioChunk = 4800;

// Renders and appends sound until `untilSample` (exclusive).
class SoundFeed {
 public:
  SoundFeed(const ExportJobInput& in, int64_t firstSample, int64_t lastSample)
      : renderer_(in.composition, in.audioMix), next_(firstSample), last_(lastSample) {}

  std::optional<QString> feed(MovieWriter& writer, int64_t untilSample) {
    untilSample = std::min(untilSample, last_);
    while (next_ < untilSample) {
      const int n = int(std::min<int64_t>(kAudioChunk, untilSample - next_));
      buffer_.resize(size_t(n) * kWorkingChannels);
      renderer_.render(next_, n, buffer_.data());
      auto appended = writer.appendAudio(buffer_.data(), n);
      if (!appended) return appended.error().message;
      next_ += n;
    }
    return std::nullopt;
  }
  int64_t next() const { return next_; }

 private:
  AudioRenderer renderer_;
  int64_t next_;
  int64_t last_;
  std::vector<float> buffer_;
};

}  // namespace

std::optional<QString> run(const ExportJobInput& in, ExportControl& control) {
  MovieWriterSettings settings = in.settings;
  if (in.video && settings.video) {
    settings.video->width = in.video->renderSize.width();
    settings.video->height = in.video->renderSize.height();
    settings.video->timescale = in.video->frameDurationTimescale;
    settings.video->frameRate =
        double(in.video->frameDurationTimescale) / double(in.video->frameDurationValue);
  } else {
    settings.video.reset();
  }
  if (!in.withAudio) settings.audio.reset();
  auto made = MovieWriter::create(in.path, settings);
  if (!made) return made.error().message;
  MovieWriter& writer = *made.value();

  // Frame k shows composition time start + k frames; the file holds every
  // frame that starts before the end, each lasting one frame, so a movie
  // ends at count × frame (its stated rate is the timeline's) and its sound
  // runs on to there, the mix's silence after the timeline's end.
  VideoCompositionRenderer::Span span;
  MediaTime fileEnd = MediaTime::fromSeconds(in.end - in.start);
  double frameSeconds = 0;  // of the movie's frames; a sound-only file has none
  if (settings.video) {
    const auto& vc = *in.video;
    frameSeconds = double(vc.frameDurationValue) / vc.frameDurationTimescale;
    span.firstFrame = std::llround(in.start / frameSeconds);
    span.count =
        std::max<int64_t>(1, int64_t(std::ceil((in.end - in.start) / frameSeconds - 1e-6)));
    fileEnd = MediaTime::make(span.count * vc.frameDurationValue, vc.frameDurationTimescale);
  }

  const int64_t firstSample = std::llround(in.start * kWorkingSampleRate);
  const int64_t lastSample =
      settings.video ? firstSample + std::llround(fileEnd.seconds() * kWorkingSampleRate)
                     : std::llround(in.end * kWorkingSampleRate);
  std::optional<SoundFeed> sound;
  if (settings.audio) sound.emplace(in, firstSample, lastSample);

  if (settings.video) {
    const auto& vc = *in.video;
    control.due = span.count;
    VideoCompositionRenderer renderer(vc, makeCompositionFrameSource(in.composition, in.frames));
    std::optional<QString> failure;
    const MovieVideoSettings videoSettings = *settings.video;
    auto toEncoder = [&videoSettings](const VideoFrame& composed) {
      return MovieWriter::toEncoderFormat(composed, videoSettings);
    };
    auto error =
        renderer.render(span, toEncoder, &control.cancelled, [&](const RenderedFrame& rendered) {
          const int64_t k = rendered.index;
          auto appended = writer.appendVideo(
              rendered.frame,
              MediaTime::make(k * vc.frameDurationValue, vc.frameDurationTimescale));
          if (!appended) {
            failure = appended.error().message;
            return false;
          }
          if (sound) {
            const int64_t until =
                firstSample + std::llround(double(k + 1) * frameSeconds * kWorkingSampleRate);
            if ((failure = sound->feed(writer, until))) return false;
          }
          control.done = k + 1;
          if (control.afterFrame) control.afterFrame(k + 1);
          return !control.cancelled;
        });
    if (control.cancelled) return QStringLiteral("Cancelled");
    if (failure) return failure;
    if (error) return error->message;
  } else if (sound) {
    control.due = lastSample - firstSample;
    while (sound->next() < lastSample) {
      if (control.cancelled) return QStringLiteral("Cancelled");
      if (auto failure = sound->feed(writer, sound->next() + kAudioChunk * 10)) return failure;
      control.done = sound->next() - firstSample;
    }
  }
  if (sound)
    if (auto failure = sound->feed(writer, lastSample)) return failure;
  if (control.cancelled) return QStringLiteral("Cancelled");
  auto finished = writer.finish(fileEnd);
  if (!finished) return finished.error().message;
  return std::nullopt;
}

}  // namespace ExportJob
