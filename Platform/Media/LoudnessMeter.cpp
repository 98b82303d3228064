#include "Platform/Media/LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>

struct LoudnessMeter::State {
  ebur128_state* meter = nullptr;
  ~State() {
    if (meter) ebur128_destroy(&meter);
  }
};

LoudnessMeter::LoudnessMeter(int channels, int sampleRate) : state_(std::make_unique<State>()) {
  if (channels > 0 && sampleRate > 0)
    state_->meter = ebur128_init(unsigned(channels), unsigned(sampleRate), EBUR128_MODE_I);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* interleaved, int64_t frames) {
  if (state_->meter && frames > 0)
    ebur128_add_frames_float(state_->meter, interleaved, size_t(frames));
}

std::optional<double> LoudnessMeter::integrated() const {
  if (!state_->meter) return std::nullopt;
  double lufs = 0;
  if (ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS) return std::nullopt;
  if (!std::isfinite(lufs)) return std::nullopt;  // -inf: nothing passed the gates
  return lufs;
}
