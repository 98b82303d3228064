#pragma once
// Integrated loudness of a sound by ITU-R BS.1770 (EBU R 128): K-weighting,
// per-channel weights, 400 ms blocks overlapping by 75 %, the absolute gate
// at -70 LUFS and the relative gate 10 LU below. Built on libebur128.
//
// Thread contract: one thread feeds a meter; meters share nothing.

#include <cstdint>
#include <memory>
#include <optional>

class LoudnessMeter {
 public:
  // `channels` interleaved float channels at `sampleRate` Hz. Channels are
  // taken as left, right, centre, then surrounds, as libebur128 assigns them.
  LoudnessMeter(int channels, int sampleRate);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  void add(const float* interleaved, int64_t frames);

  // LUFS; none when no block passes both gates (silence, or less than
  // 400 ms of sound) or the meter could not be made.
  std::optional<double> integrated() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
