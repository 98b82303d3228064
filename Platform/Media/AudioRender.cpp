#include "Platform/Media/AudioRender.h"

#include "Platform/Media/AudioSourceReader.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t toSample(const MediaTime& t) {
  if (!t.isNumeric()) return 0;
  return rescaleRounded(t.value, kWorkingSampleRate, t.timescale);
}

// Plays one segment from a given offset on: reads its source, time-scales
// it when its composition length differs from its source length, and pads
// with silence past the source's end.
class SegmentPlayer {
 public:
  SegmentPlayer(const CompositionSegment& seg, int64_t offset) {
    const double dur = seg.target.duration.seconds();
    const double srcDur = seg.source.duration.seconds();
    tempo_ = dur > 0 ? srcDur / dur : 1.0;
    const double startSeconds =
        seg.source.start.seconds() + double(offset) / kWorkingSampleRate * tempo_;
    sourceLeft_ =
        std::max<int64_t>(0, toSample(seg.source.start + seg.source.duration) -
                                 int64_t(std::llround(startSeconds * kWorkingSampleRate)));
    const QString path = seg.asset ? seg.asset->url().toLocalFile() : QString();
    reader_ = AudioSourceReader::open(path, seg.sourceTrack.streamIndex, startSeconds);
    if (std::abs(tempo_ - 1.0) > 1e-6) stretch_ = TimeStretch::make(tempo_);
  }

  // Writes `frames` frames into `out` (overwrites).
  void produce(float* out, int frames) {
    while (ready_.size() - readyAt_ < size_t(frames) * kWorkingChannels && !finished_) fill();
    const size_t have = std::min(ready_.size() - readyAt_, size_t(frames) * kWorkingChannels);
    std::copy(ready_.begin() + ptrdiff_t(readyAt_), ready_.begin() + ptrdiff_t(readyAt_ + have),
              out);
    std::fill(out + have, out + size_t(frames) * kWorkingChannels, 0.0f);
    readyAt_ += have;
    if (readyAt_ > (1u << 16)) {
      ready_.erase(ready_.begin(), ready_.begin() + ptrdiff_t(readyAt_));
      readyAt_ = 0;
    }
  }

 private:
  void fill() {
    constexpr int kBlock = 4096;
    std::vector<float> block;
    int got = 0;
    if (reader_ && sourceLeft_ > 0)
      got = reader_->read(int(std::min<int64_t>(kBlock, sourceLeft_)), block);
    sourceLeft_ -= got;
    if (!stretch_) {
      ready_.insert(ready_.end(), block.begin(), block.end());
      if (got == 0) finished_ = true;
      return;
    }
    if (got > 0) {
      stretch_->push(block.data(), got);
    } else {
      stretch_->push(nullptr, 0);
      finished_ = true;
    }
    stretch_->pull(ready_);
  }

  double tempo_ = 1;
  int64_t sourceLeft_ = 0;  // working samples of source still to read
  std::unique_ptr<AudioSourceReader> reader_;
  std::unique_ptr<TimeStretch> stretch_;
  std::vector<float> ready_;
  size_t readyAt_ = 0;
  bool finished_ = false;
};

// Per-sample levels of `params` for samples [start, start + n). Ramp edges
// are turned into sample positions once per ramp, not per sample.
void fillGains(const AudioMixInputParameters* params, int64_t start, int n, float* gains) {
  if (!params || params->ramps().isEmpty()) {
    std::fill(gains, gains + n, 1.0f);
    return;
  }
  const auto& ramps = params->ramps();
  const int count = int(ramps.size());
  int index = -1;                                 // the last ramp starting at or before the sample
  int64_t next = toSample(ramps[0].range.start);  // start of ramp index + 1
  int64_t a = 0, len = 1;
  double from = 1, delta = 0;
  float end = 1;
  auto advance = [&] {
    ++index;
    const VolumeRamp& r = ramps[index];
    a = next;
    len = std::max<int64_t>(1, toSample(r.range.duration));
    from = r.startVolume;
    delta = double(r.endVolume) - double(r.startVolume);
    end = r.endVolume;
    next = index + 1 < count ? toSample(ramps[index + 1].range.start) : INT64_MAX;
  };
  while (index + 1 < count && next <= start) advance();
  for (int i = 0; i < n; ++i) {
    const int64_t s = start + i;
    while (index + 1 < count && next <= s) advance();
    if (index < 0)
      gains[i] = 1.0f;
    else if (s >= a + len)
      gains[i] = end;
    else
      gains[i] = float(from + delta * (double(s - a) / double(len)));
  }
}

}  // namespace

struct AudioRenderer::TrackState {
  CompositionTrackPtr track;
  int segment = -1;
  int64_t next = -1;  // the sample the player produces next
  std::unique_ptr<SegmentPlayer> player;
};

AudioRenderer::AudioRenderer(std::shared_ptr<const Composition> composition, AudioMixPtr mix)
    : composition_(std::move(composition)), mix_(std::move(mix)) {
  if (!composition_) return;
  for (const auto& t : composition_->tracks(MediaType::audio)) {
    auto state = std::make_unique<TrackState>();
    state->track = t;
    tracks_.push_back(std::move(state));
  }
}

AudioRenderer::~AudioRenderer() = default;

void AudioRenderer::setMix(AudioMixPtr mix) {
  std::lock_guard guard(mixLock_);
  mix_ = std::move(mix);
}

int64_t AudioRenderer::lengthInSamples() const {
  if (!composition_) return 0;
  const MediaTime d = composition_->duration();
  return rescaleRounded(d.value, kWorkingSampleRate, d.timescale);
}

void AudioRenderer::render(int64_t start, int frames, float* out) {
  std::fill(out, out + size_t(std::max(frames, 0)) * kWorkingChannels, 0.0f);
  if (frames <= 0) return;
  AudioMixPtr mix;
  {
    std::lock_guard guard(mixLock_);
    mix = mix_;
  }
  std::vector<float> buffer;
  std::vector<float> gains;
  const int64_t end = start + frames;
  for (auto& state : tracks_) {
    const auto& segments = state->track->segments();
    const AudioMixInputParameters* params =
        mix ? mix->parametersFor(state->track->trackID()) : nullptr;
    for (int i = 0; i < segments.size(); ++i) {
      const CompositionSegment& seg = segments[i];
      const int64_t a = toSample(seg.target.start);
      const int64_t b = toSample(seg.target.end());
      if (b <= start) continue;
      if (a >= end) break;
      if (seg.empty) continue;
      const int64_t lo = std::max(a, start), hi = std::min(b, end);
      if (hi <= lo) continue;
      if (state->segment != i || state->next != lo || !state->player) {
        state->player = std::make_unique<SegmentPlayer>(seg, lo - a);
        state->segment = i;
      }
      const int n = int(hi - lo);
      buffer.resize(size_t(n) * kWorkingChannels);
      gains.resize(size_t(n));
      state->player->produce(buffer.data(), n);
      state->next = hi;
      fillGains(params, lo, n, gains.data());
      float* dst = out + size_t(lo - start) * kWorkingChannels;
      for (int k = 0; k < n; ++k) {
        dst[2 * k] += buffer[2 * size_t(k)] * gains[size_t(k)];
        dst[2 * k + 1] += buffer[2 * size_t(k) + 1] * gains[size_t(k)];
      }
    }
  }
}
