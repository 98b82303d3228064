#pragma once
// The seam between the sound-event analysis and what tells sounds apart.
// A classifier takes 16 kHz mono float samples as they are decoded and
// reports, through its observer, one classification per analysis window of
// 1.5 s with a hop of 0.75 s (windows overlap by half): every label it
// knows with a confidence between 0 and 1. Thresholds and rounding are the
// caller's (SoundEvents keeps labels at 0.25 or more).
//
// The labels of this build's classifier are the only four that exist:
//   "speech"   WebRTC's voice activity detector, less what pitch stability
//              and onset regularity say is music;
//   "music"    aubio's pitch confidence on held notes and the regularity of
//              aubio's onsets;
//   "noise"    a flat spectrum (spectral flatness) above a level floor;
//   "silence"  frames whose RMS is below −60 dBFS.
// There is no laughter, applause or any other class: Debian ships no
// trained sound-event model, and nothing is downloaded at run time.
//
// A classifier is used by one thread at a time, from creation to complete().

#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

struct SoundClassification {
  double start = 0;  // seconds of the source
  double end = 0;
  QList<QPair<QString, double>> labels;  // label → confidence 0...1
};

class SoundClassifier {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr double kWindowSeconds = 1.5;
  static constexpr double kHopSeconds = 0.75;

  using Observer = std::function<void(const SoundClassification&)>;

  virtual ~SoundClassifier() = default;
  // The next samples of the stream, in order.
  virtual void analyze(const float* samples, size_t count) = 0;
  // The stream has ended; the last windows are reported before it returns.
  virtual void complete() = 0;
};

using SoundClassifierFactory =
    std::function<std::unique_ptr<SoundClassifier>(SoundClassifier::Observer observer)>;

namespace SoundClassifiers {

inline const QString speech = QStringLiteral("speech");
inline const QString music = QStringLiteral("music");
inline const QString noise = QStringLiteral("noise");
inline const QString silence = QStringLiteral("silence");

// This build's classifier over packaged signal processing (see above).
std::unique_ptr<SoundClassifier> makeDsp(SoundClassifier::Observer observer);

}  // namespace SoundClassifiers
