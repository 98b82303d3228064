#include "Platform/Media/SoundFeatures.h"

#include <aubio/aubio.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kSpectrumSize = 512;
constexpr int kPitchWindow = 1024;

struct AubioPitchFree {
  void operator()(aubio_pitch_t* p) const { del_aubio_pitch(p); }
};
struct AubioOnsetFree {
  void operator()(aubio_onset_t* p) const { del_aubio_onset(p); }
};
struct AubioPvocFree {
  void operator()(aubio_pvoc_t* p) const { del_aubio_pvoc(p); }
};
struct FvecFree {
  void operator()(fvec_t* p) const { del_fvec(p); }
};
struct CvecFree {
  void operator()(cvec_t* p) const { del_cvec(p); }
};

}  // namespace

struct SoundFeatures::State {
  std::unique_ptr<webrtc::AudioProcessing> apm;
  webrtc::AudioFrame frame;
  std::unique_ptr<aubio_pitch_t, AubioPitchFree> pitch;
  std::unique_ptr<aubio_onset_t, AubioOnsetFree> onset;
  std::unique_ptr<aubio_pvoc_t, AubioPvocFree> pvoc;
  std::unique_ptr<fvec_t, FvecFree> hop{new_fvec(kFrameSamples)};
  std::unique_ptr<fvec_t, FvecFree> pitchOut{new_fvec(1)};
  std::unique_ptr<fvec_t, FvecFree> onsetOut{new_fvec(1)};
  std::unique_ptr<cvec_t, CvecFree> spectrum{new_cvec(kSpectrumSize)};
  int16_t pcm[kFrameSamples] = {};
  int filled = 0;
};

SoundFeatures::SoundFeatures() : s_(std::make_unique<State>()) {
  s_->apm.reset(webrtc::AudioProcessing::Create());
  if (s_->apm) {
    webrtc::VoiceDetection* vad = s_->apm->voice_detection();
    if (vad->Enable(true) != webrtc::AudioProcessing::kNoError ||
        vad->set_likelihood(webrtc::VoiceDetection::kLowLikelihood) !=
            webrtc::AudioProcessing::kNoError ||
        vad->set_frame_size_ms(10) != webrtc::AudioProcessing::kNoError)
      s_->apm.reset();
  }
  s_->pitch.reset(new_aubio_pitch("yinfast", kPitchWindow, kFrameSamples, kSampleRate));
  if (s_->pitch) {
    aubio_pitch_set_unit(s_->pitch.get(), "Hz");
    aubio_pitch_set_silence(s_->pitch.get(), -70);
  }
  s_->onset.reset(new_aubio_onset("hfc", kSpectrumSize, kFrameSamples, kSampleRate));
  if (s_->onset) aubio_onset_set_silence(s_->onset.get(), -60);
  s_->pvoc.reset(new_aubio_pvoc(kSpectrumSize, kFrameSamples));
}

SoundFeatures::~SoundFeatures() = default;

bool SoundFeatures::voiceAvailable() const { return s_->apm != nullptr; }

void SoundFeatures::push(const float* samples, size_t count, std::vector<Frame>& out) {
  State& s = *s_;
  for (size_t i = 0; i < count; ++i) {
    const float v = std::clamp(samples[i], -1.0f, 1.0f);
    s.hop->data[s.filled] = v;
    s.pcm[s.filled] = int16_t(std::lrint(v * 32767.0f));
    if (++s.filled < kFrameSamples) continue;
    s.filled = 0;

    Frame f;
    double squares = 0;
    for (int k = 0; k < kFrameSamples; ++k) squares += double(s.hop->data[k]) * s.hop->data[k];
    f.rms = float(std::sqrt(squares / kFrameSamples));

    if (s.apm) {
      s.frame.UpdateFrame(0, 0, s.pcm, kFrameSamples, kSampleRate,
                          webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
      if (s.apm->ProcessStream(&s.frame) == webrtc::AudioProcessing::kNoError)
        f.voice = s.apm->voice_detection()->stream_has_voice();
    }
    if (s.pitch) {
      aubio_pitch_do(s.pitch.get(), s.hop.get(), s.pitchOut.get());
      f.pitchHz = s.pitchOut->data[0];
      f.pitchConfidence = std::clamp(float(aubio_pitch_get_confidence(s.pitch.get())), 0.0f, 1.0f);
    }
    if (s.onset) {
      aubio_onset_do(s.onset.get(), s.hop.get(), s.onsetOut.get());
      f.onset = s.onsetOut->data[0] != 0;
    }
    if (s.pvoc) {
      aubio_pvoc_do(s.pvoc.get(), s.hop.get(), s.spectrum.get());
      // Power spectrum without the DC bin.
      double logSum = 0, sum = 0;
      const uint_t bins = s.spectrum->length;
      for (uint_t b = 1; b < bins; ++b) {
        const double p = double(s.spectrum->norm[b]) * s.spectrum->norm[b] + 1e-20;
        logSum += std::log(p);
        sum += p;
      }
      const double n = double(bins - 1);
      f.flatness = sum > 0 ? float(std::clamp(std::exp(logSum / n) / (sum / n), 0.0, 1.0)) : 0.0f;
    }
    out.push_back(f);
  }
}
