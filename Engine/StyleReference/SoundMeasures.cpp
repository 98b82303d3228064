#include "Engine/StyleReference/SoundMeasures.h"

#include "Engine/Sound/Decimals.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MonoDecoder.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace StyleReference {

namespace {

constexpr double kOnBeatShare = 1.0 / 8;  // of a beat
constexpr double kLockedRatio = 0.66;
constexpr double kSureLabel = 0.5;
constexpr int kFewestVoiceOverWindows = 3;
constexpr double kVoiceOverShare = 0.1;
constexpr double kLowBandHz = 250;
constexpr double kHighBandHz = 4000;
// Onsets: a window whose level rises 6 dB above the mean of the 5 before,
// above −50 dBFS, at least 50 ms after the last onset.
constexpr double kOnsetRiseDb = 6;
constexpr double kOnsetFloorDb = -50;
constexpr int kOnsetHistory = 5;
constexpr int kOnsetSpacing = 5;  // windows
// Cuts: a swell is a rise of at least 6 dB (the level averaged with the 4
// windows before) that
// runs into the cut, the level at the cut within 1.5 dB of the loudest of
// the 2.5 s before, from the latest window within 1 dB of their quietest,
// and lasts 0.08…2.5 s; a hit is a level 9 dB above the 0.2 s before it
// within 50 ms of the cut.
constexpr double kSwellRiseDb = 6;
constexpr double kShortestSwell = 0.08;
constexpr double kLongestSwell = 2.5;
constexpr int kSwellReach = 250;  // windows
constexpr double kSwellFloorDb = 1;
constexpr double kSwellTopDb = 1.5;
constexpr double kHitRiseDb = 9;
constexpr int kHitReach = 5;    // windows either side of the cut
constexpr int kHitBefore = 20;  // windows of the level it rises from
constexpr double kSilentDb = -120;

using Decimals::r3;

double median(QList<double> values) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentileOf(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i =
      size_t(std::clamp(std::round(p * double(values.size() - 1)), 0.0, double(values.size() - 1)));
  return values[i];
}

double db(double meanSquare) {
  return meanSquare > 0 ? std::max(kSilentDb, 10 * std::log10(meanSquare)) : kSilentDb;
}

// A second-order section (RBJ's cookbook), direct form I.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  static Biquad make(double hz, bool lowPass) {
    const double w = 2 * std::numbers::pi * hz / kSoundRate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;  // Q = 1/√2
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad f;
    if (lowPass) {
      f.b0 = (1 - c) / 2 / a0;
      f.b1 = (1 - c) / a0;
      f.b2 = (1 - c) / 2 / a0;
    } else {
      f.b0 = (1 + c) / 2 / a0;
      f.b1 = -(1 + c) / a0;
      f.b2 = (1 + c) / 2 / a0;
    }
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
  }
  double step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// 10 ms windows of the samples: mean square of all, of the low and of the
// high band.
struct Windows {
  std::vector<double> all, low, high;
};

Windows windowsOf(const std::vector<float>& samples) {
  Windows w;
  Biquad low = Biquad::make(kLowBandHz, true);
  Biquad high = Biquad::make(kHighBandHz, false);
  const size_t count = samples.size() / kSoundWindow;
  w.all.reserve(count);
  w.low.reserve(count);
  w.high.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    double a = 0, l = 0, h = 0;
    for (size_t j = 0; j < size_t(kSoundWindow); ++j) {
      const double x = samples[i * kSoundWindow + j];
      const double lx = low.step(x);
      const double hx = high.step(x);
      a += x * x;
      l += lx * lx;
      h += hx * hx;
    }
    w.all.push_back(a / kSoundWindow);
    w.low.push_back(l / kSoundWindow);
    w.high.push_back(h / kSoundWindow);
  }
  return w;
}

std::vector<int> onsetsOf(const std::vector<double>& levelsDb) {
  std::vector<int> onsets;
  int last = -kOnsetSpacing;
  for (int i = kOnsetHistory; i < int(levelsDb.size()); ++i) {
    double before = 0;
    for (int j = i - kOnsetHistory; j < i; ++j) before += levelsDb[size_t(j)];
    before /= kOnsetHistory;
    if (levelsDb[size_t(i)] > kOnsetFloorDb && levelsDb[size_t(i)] - before >= kOnsetRiseDb &&
        i - last >= kOnsetSpacing) {
      onsets.push_back(i);
      last = i;
    }
  }
  return onsets;
}

std::optional<TransitionSound> cutSounds(const std::vector<double>& levelsDb,
                                         const QList<Shot>& shots) {
  if (shots.size() <= 2 || levelsDb.empty()) return std::nullopt;
  // For the swells: each window's level averaged with the 4 before it, so
  // that nothing after a cut reaches back into the level before it.
  std::vector<double> smooth(levelsDb.size());
  for (size_t i = 0; i < levelsDb.size(); ++i) {
    const size_t from = i >= 4 ? i - 4 : 0;
    double s = 0;
    for (size_t j = from; j <= i; ++j) s += levelsDb[j];
    smooth[i] = s / double(i - from + 1);
  }
  const int n = int(levelsDb.size());
  int cuts = 0, swells = 0, hits = 0;
  QList<double> swellLengths;
  for (qsizetype s = 1; s < shots.size(); ++s) {
    const int at = int(std::floor(shots[s].startSeconds * 100));
    if (at <= 0 || at >= n) continue;
    ++cuts;
    // The rise into the cut: within the 2.5 s before it, from the latest
    // window near the quietest level to the cut, ending at the loudest.
    const int from = std::max(0, at - kSwellReach);
    double lowest = smooth[size_t(at - 1)], loudest = lowest;
    for (int i = from; i < at; ++i) {
      lowest = std::min(lowest, smooth[size_t(i)]);
      loudest = std::max(loudest, smooth[size_t(i)]);
    }
    int start = at - 1;
    while (start > from && smooth[size_t(start)] > lowest + kSwellFloorDb) --start;
    const double rise = smooth[size_t(at - 1)] - lowest;
    const double length = (at - start) / 100.0;
    if (rise >= kSwellRiseDb && smooth[size_t(at - 1)] >= loudest - kSwellTopDb &&
        length >= kShortestSwell && length <= kLongestSwell) {
      ++swells;
      swellLengths.append(length);
    }
    bool hit = false;
    for (int i = std::max(1, at - kHitReach); i <= std::min(n - 1, at + kHitReach) && !hit; ++i) {
      const int from = std::max(0, i - kHitBefore);
      double before = 0;
      for (int j = from; j < i; ++j) before += levelsDb[size_t(j)];
      before /= std::max(1, i - from);
      hit = levelsDb[size_t(i)] - before >= kHitRiseDb && levelsDb[size_t(i)] > kOnsetFloorDb;
    }
    if (hit) ++hits;
  }
  if (cuts == 0) return std::nullopt;
  TransitionSound t;
  t.swellRatio = r3(double(swells) / cuts);
  if (!swellLengths.isEmpty()) t.medianSwellSeconds = r3(median(swellLengths));
  t.hitRatio = r3(double(hits) / cuts);
  return t;
}

bool hasAudioTrack(const QString& path) {
  const Media::MediaAsset asset(QUrl::fromLocalFile(path));
  const MediaResult<QList<AssetTrack>> audio = asset.tracks(MediaType::audio);
  return audio && !audio->isEmpty();
}

}  // namespace

Music music(const QString& path, const QList<Shot>& shots, const QString& beatsFolder) {
  Music m;
  if (!hasAudioTrack(path)) return m;
  m.hasAudio = true;
  const BeatGrid::Result grid = BeatGrid::analyzeCached(QUrl::fromLocalFile(path), beatsFolder);
  if (!grid.ok()) return m;
  m.bpm = r3(grid.analysis->bpm);
  m.beatSync = beatSync(shots, *grid.analysis);
  return m;
}

std::optional<BeatSync> beatSync(const QList<Shot>& shots, const BeatGrid::Analysis& analysis) {
  if (shots.size() < 4 || !(analysis.beatSec > 0)) return std::nullopt;  // three cuts or more
  const double beat = analysis.beatSec;
  QList<double> offsets, onBeat;
  for (qsizetype i = 1; i < shots.size(); ++i) {
    const double t = shots[i].startSeconds;
    const double phase = (t - analysis.firstDownbeatSec) / beat;
    const double offset = std::abs(phase - std::round(phase)) * beat;
    offsets.append(offset);
    if (offset <= kOnBeatShare * beat) onBeat.append(t);
  }
  const double ratio = double(onBeat.size()) / double(offsets.size());
  BeatSync sync;
  sync.onBeatRatio = r3(ratio);
  sync.isLocked = ratio >= kLockedRatio;
  sync.medianOffsetSeconds = Decimals::round(median(offsets), 2);
  if (onBeat.size() >= 2) {
    QList<double> spacing;
    for (qsizetype i = 1; i < onBeat.size(); ++i)
      spacing.append((onBeat[i] - onBeat[i - 1]) / beat);
    const double beats = std::round(median(spacing) * 2) / 2;
    if (beats >= 0.5 && beats <= 32) sync.beatsPerCut = beats;
  }
  return sync;
}

void SoundClasses::add(const SoundClassification& window) {
  ++windows;
  double speech = 0, musicLevel = 0;
  for (const auto& [label, confidence] : window.labels) {
    totals[label] += confidence;
    if (label == SoundClassifiers::speech) speech = confidence;
    if (label == SoundClassifiers::music) musicLevel = confidence;
  }
  if (musicLevel >= kSureLabel) {
    ++musicWindows;
    if (speech >= kSureLabel) ++voiceOverWindows;
  }
}

bool SoundClasses::hasVoiceover() const {
  return voiceOverWindows >= kFewestVoiceOverWindows &&
         voiceOverWindows >= kVoiceOverShare * musicWindows;
}

SoundClasses soundClasses(const QString& path, const SoundClassifierFactory& factory,
                          const CancelFlag& cancel) {
  SoundClasses classes;
  const auto observe = [&classes](const SoundClassification& c) { classes.add(c); };
  std::unique_ptr<SoundClassifier> classifier =
      factory ? factory(observe) : SoundClassifiers::makeDsp(observe);
  if (!classifier) return classes;
  MonoDecoder::Sink sink;
  sink.samples = [&](const float* samples, size_t count) {
    classifier->analyze(samples, count);
    return true;
  };
  MonoDecoder::decode(path, kSoundRate, sink, cancel);
  classifier->complete();
  return classes;
}

QString arcShape(const QList<double>& arc) {
  if (arc.size() != 8) return QStringLiteral("steady");
  const double mx = *std::max_element(arc.begin(), arc.end());
  const double mn = *std::min_element(arc.begin(), arc.end());
  if (!(mx > 0)) return QStringLiteral("steady");
  if (mx - mn < 0.2) return QStringLiteral("steady throughout");
  const double first = (arc[0] + arc[1]) / 2;
  const double last = (arc[6] + arc[7]) / 2;
  if (last > 1.4 * first) return QStringLiteral("builds through");
  if (first > 1.4 * last) return QStringLiteral("opens big, settles");
  const bool midPeak =
      std::any_of(arc.begin() + 2, arc.begin() + 6, [&](double v) { return v == mx; });
  const bool earlyPeak = arc[0] == mx || arc[1] == mx;
  if (midPeak && !earlyPeak) return QStringLiteral("peaks mid-way");
  return QStringLiteral("rises and falls");
}

SoundSummary summariseSound(const std::vector<float>& samples, const QList<Shot>& shots,
                            const SoundClasses& classes) {
  SoundSummary out;
  const Windows w = windowsOf(samples);
  double all = 0, low = 0, high = 0;
  for (size_t i = 0; i < w.all.size(); ++i) {
    all += w.all[i];
    low += w.low[i];
    high += w.high[i];
  }
  MusicCharacter& m = out.music;
  m.bassWeight = all > 0 ? r3(std::min(1.0, low / all)) : 0;
  m.brightness = all > 0 ? r3(std::min(1.0, high / all)) : 0;
  std::vector<double> levelsDb;
  levelsDb.reserve(w.all.size());
  for (double v : w.all) levelsDb.push_back(db(v));
  const double seconds = double(samples.size()) / kSoundRate;
  m.onsetsPerSecond = seconds > 0 ? r3(double(onsetsOf(levelsDb).size()) / seconds) : 0;

  std::vector<double> rms;
  rms.reserve(w.all.size());
  for (double v : w.all) rms.push_back(std::sqrt(v));
  const double loud = percentileOf(rms, 0.95);
  const double quiet = std::max(percentileOf(rms, 0.20), loud / 10000);
  m.dynamicRangeDB = loud > 0 ? r3(20 * std::log10(loud / quiet)) : 0;

  QList<double> eighths(8, 0.0);
  if (!w.all.empty()) {
    QList<int> counts(8, 0);
    for (size_t i = 0; i < w.all.size(); ++i) {
      const int e = int(std::min<size_t>(7, i * 8 / w.all.size()));
      eighths[e] += w.all[i];
      ++counts[e];
    }
    for (int e = 0; e < 8; ++e) eighths[e] = counts[e] > 0 ? eighths[e] / counts[e] : 0;
    const double loudest = *std::max_element(eighths.begin(), eighths.end());
    for (double& e : eighths) e = loudest > 0 ? r3(e / loudest) : 0;
  }
  m.energyArc = eighths;
  m.arcShape = arcShape(eighths);
  m.hasVoiceover = classes.hasVoiceover();
  out.transitions = cutSounds(levelsDb, shots);
  return out;
}

std::optional<SoundDesign> soundDesign(const QString& path, const QList<Shot>& shots,
                                       const SoundClassifierFactory& factory,
                                       const CancelFlag& cancel) {
  SoundClasses classes;
  const auto observe = [&classes](const SoundClassification& c) { classes.add(c); };
  std::unique_ptr<SoundClassifier> classifier =
      factory ? factory(observe) : SoundClassifiers::makeDsp(observe);
  std::vector<float> samples;
  MonoDecoder::Sink sink;
  sink.opened = [&](std::optional<double> hint) {
    if (hint && *hint > 0 && *hint < 4 * 3600) samples.reserve(size_t(*hint * kSoundRate) + 1);
  };
  sink.samples = [&](const float* chunk, size_t count) {
    samples.insert(samples.end(), chunk, chunk + count);
    if (classifier) classifier->analyze(chunk, count);
    return true;
  };
  const MonoDecoder::Result read = MonoDecoder::decode(path, kSoundRate, sink, cancel);
  if (classifier) classifier->complete();
  const bool usable = read.status == MonoDecoder::Status::completed ||
                      (read.status == MonoDecoder::Status::failed && read.samples > 0);
  if (!usable || samples.empty()) return std::nullopt;
  const SoundSummary summary = summariseSound(samples, shots, classes);
  SoundDesign design;
  design.music = summary.music;
  design.transitions = summary.transitions;
  return design;
}

}  // namespace StyleReference
