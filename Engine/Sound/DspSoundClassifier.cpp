// This build's sound classifier: window scores from per-10-ms features
// (Platform/Media/SoundFeatures). Within a window of 150 frames:
//   silence = share of frames below −60 dBFS;
//   noise   = share of frames above −50 dBFS with a spectral flatness of
//             0.35 or more (white and pink noise, hiss, wind, rain);
//   music   = held notes (pitch confidence 0.7 or more at a pitch within
//             2 % of its value 100 ms earlier) and onset regularity (1 − the
//             coefficient of variation of the gaps between onsets);
//   speech  = share of audible frames the voice detector marks as voice,
//             less what the music and noise scores claim.
// The numbers were set on generated speech, noise, melody and silence.

#include "Engine/Sound/SoundClassifier.h"

#include "Platform/Media/SoundFeatures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kFramesPerSecond = 100;
constexpr int kWindowFrames = 150;
constexpr int kHopFrames = 75;
constexpr double kSilentDb = -60;
constexpr double kNoiseFloorDb = -50;
constexpr float kFlat = 0.35f;
constexpr int kPitchLag = 10;  // frames: 100 ms

double dbOf(float rms) { return 20 * std::log10(std::max(1e-9, double(rms))); }

class DspSoundClassifier : public SoundClassifier {
 public:
  explicit DspSoundClassifier(Observer observer) : observer_(std::move(observer)) {}

  void analyze(const float* samples, size_t count) override {
    features_.push(samples, count, frames_);
    while (qint64(frames_.size()) >= kWindowFrames) {
      emitWindow(kWindowFrames);
      frames_.erase(frames_.begin(), frames_.begin() + kHopFrames);
      first_ += kHopFrames;
    }
  }

  void complete() override {
    // A stream shorter than one window gets one window of what it holds.
    if (!emitted_ && !frames_.empty()) emitWindow(int(frames_.size()));
  }

 private:
  void emitWindow(int count) {
    emitted_ = true;
    int silent = 0, noisy = 0, audible = 0, voiced = 0, held = 0;
    std::vector<int> onsets;
    for (int i = 0; i < count; ++i) {
      const SoundFeatures::Frame& f = frames_[size_t(i)];
      const double db = dbOf(f.rms);
      if (db < kSilentDb) {
        ++silent;
        continue;
      }
      ++audible;
      if (f.voice) ++voiced;
      if (db > kNoiseFloorDb && f.flatness >= kFlat) ++noisy;
      if (f.onset) onsets.push_back(i);
      // A held note: confident now and 100 ms ago at nearly the same pitch
      // (the frame 100 ms back may lie before this window).
      const qint64 back = qint64(i) - kPitchLag;
      if (back >= 0 && f.pitchConfidence >= 0.7f && f.pitchHz > 0) {
        const SoundFeatures::Frame& b = frames_[size_t(back)];
        if (b.pitchConfidence >= 0.7f && b.pitchHz > 0 &&
            std::fabs(f.pitchHz - b.pitchHz) <= 0.02f * f.pitchHz)
          ++held;
      }
    }
    const double n = double(count);
    const double silence = silent / n;
    const double noise = noisy / n;
    double music = 0, speech = 0;
    if (audible > 0) {
      const double heldShare = held / double(audible);
      double regularity = 0;
      if (onsets.size() >= 3) {
        double sum = 0, squares = 0;
        for (size_t k = 1; k < onsets.size(); ++k) {
          const double gap = onsets[k] - onsets[k - 1];
          sum += gap;
          squares += gap * gap;
        }
        const double gaps = double(onsets.size() - 1);
        const double mean = sum / gaps;
        const double variance = std::max(0.0, squares / gaps - mean * mean);
        regularity = std::clamp(1 - std::sqrt(variance) / mean, 0.0, 1.0);
      }
      music = std::clamp(0.75 * std::min(1.0, heldShare * 1.6) + 0.25 * regularity, 0.0, 1.0);
      const double voiceShare = voiced / double(audible);
      speech = std::clamp(voiceShare * (1 - music) * (1 - noise / std::max(1e-9, audible / n)), 0.0,
                          1.0);
    }
    SoundClassification c;
    c.start = double(first_) / kFramesPerSecond;
    c.end = double(first_ + count) / kFramesPerSecond;
    c.labels = {{SoundClassifiers::speech, speech},
                {SoundClassifiers::music, music},
                {SoundClassifiers::noise, noise},
                {SoundClassifiers::silence, silence}};
    observer_(c);
  }

  Observer observer_;
  SoundFeatures features_;
  std::vector<SoundFeatures::Frame> frames_;  // from frame `first_` on
  qint64 first_ = 0;
  bool emitted_ = false;
};

}  // namespace

namespace SoundClassifiers {

std::unique_ptr<SoundClassifier> makeDsp(SoundClassifier::Observer observer) {
  return std::make_unique<DspSoundClassifier>(std::move(observer));
}

}  // namespace SoundClassifiers
