#pragma once
// Per-10-ms features of 16 kHz mono sound for the sound classifier, from
// packaged signal processing: WebRTC's voice activity detector (through its
// audio-processing module), aubio's pitch tracker (YIN) with its
// confidence, aubio's onset detector, the spectral flatness
// of a 512-point spectrum and the frame's RMS.
//
// Samples are fed in pieces of any size; every complete frame of 160
// samples yields one Frame, in order. One extractor per stream; one thread
// at a time. Construction never fails: when the voice detector cannot be
// made, `voice` is always false and voiceAvailable() says so.

#include <cstddef>
#include <memory>
#include <vector>

class SoundFeatures {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr int kFrameSamples = 160;  // 10 ms

  struct Frame {
    float rms = 0;              // linear, full scale 1
    bool voice = false;         // WebRTC's voice decision for this frame
    float flatness = 0;         // geometric over arithmetic mean of the power spectrum, 0...1
    float pitchConfidence = 0;  // aubio's confidence in the pitch, 0...1
    float pitchHz = 0;          // 0 when no pitch
    bool onset = false;         // aubio marked an onset in this frame
  };

  SoundFeatures();
  ~SoundFeatures();
  SoundFeatures(const SoundFeatures&) = delete;
  SoundFeatures& operator=(const SoundFeatures&) = delete;

  // Appends a Frame to `out` for every frame completed by `samples`.
  void push(const float* samples, size_t count, std::vector<Frame>& out);
  bool voiceAvailable() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};
