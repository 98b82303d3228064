#include "Engine/Measure/Measure.h"

#include "Engine/Playback/WaveformCache.h"
#include "Engine/Sound/Decimals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Measure {

namespace {

constexpr double kFloorAmplitude = 0.000001;  // −120 dB

double db(double amplitude) { return 20 * std::log10(std::max(kFloorAmplitude, amplitude)); }
double r1(double v) { return Decimals::roundFinite(v, 1); }

QString verdictFor(bool anyAudible, std::optional<double> foreground, std::optional<double> bed) {
  if (!anyAudible) return QStringLiteral("Nothing audible in this window.");
  if (!foreground) return QStringLiteral("Bed only — no dialogue or effects here.");
  if (!bed) return QStringLiteral("Foreground only — no bed under this.");
  const double separation = *foreground - *bed;
  const QString number = Decimals::shortest(r1(separation));
  if (separation < 3)
    return QStringLiteral("BURIED. The foreground is ") + number +
           QStringLiteral(
               " dB over the bed — effectively inaudible. Duck the bed or raise the "
               "source.");
  if (separation < 6)
    return QStringLiteral("Tight. ") + number +
           QStringLiteral(
               " dB of separation; the line is fighting the bed. 10-15 dB is "
               "comfortable.");
  if (separation < 10)
    return QStringLiteral("Audible but close — ") + number + QStringLiteral(" dB.");
  return QStringLiteral("Clear: ") + number + QStringLiteral(" dB of separation.");
}

// A whole number of peaks from seconds × 100, cut toward zero, kept within
// what an index can hold.
qint64 peakIndex(double seconds) {
  const double v = std::trunc(seconds * 100);
  return qint64(std::clamp(v, -4e18, 4e18));
}

// Whether the document's track switches let `clip` be heard.
bool trackAudible(const ProjectState& state, const AudioClip& clip) {
  if (state.mutedAudioTracks.contains(clip.track)) return false;
  return state.soloAudioTracks.isEmpty() || state.soloAudioTracks.contains(clip.track);
}

}  // namespace

std::optional<AudioLevels> levels(const QList<float>& peaks, double rate) {
  const qsizetype n = peaks.size();
  if (n == 0) return std::nullopt;
  QList<float> sorted = peaks;
  std::sort(sorted.begin(), sorted.end());
  double squares = 0;
  for (float p : peaks) squares += double(p) * double(p);
  auto percentile = [&](double q) {
    const qsizetype index = std::clamp<qsizetype>(qsizetype(double(n - 1) * q), 0, n - 1);
    return db(sorted[index]);
  };
  const double speech = percentile(0.9);
  const double floor = percentile(0.1);
  AudioLevels l;
  l.speechDb = r1(speech);
  l.floorDb = r1(floor);
  l.peakDb = r1(db(sorted.last()));
  l.rmsDb = r1(db(std::sqrt(squares / double(n))));
  l.snrDb = r1(speech - floor);
  l.durationSec = r1(double(n) / rate);
  return l;
}

QCoro::Task<std::optional<AudioLevels>> audio(QUrl url, double sourceStart,
                                              std::optional<double> duration,
                                              WaveformCache* cache) {
  // Refused before any index is made from them.
  if (!std::isfinite(sourceStart) || (duration && !std::isfinite(*duration)))
    co_return std::nullopt;
  WaveformCache& peaksCache = cache ? *cache : WaveformCache::shared();
  const std::optional<QList<float>> peaks = co_await peaksCache.peaks(url);
  if (!peaks || peaks->isEmpty()) co_return std::nullopt;
  const qint64 count = peaks->size();
  const qint64 first = std::max<qint64>(0, peakIndex(sourceStart));
  const qint64 end = duration ? std::min(count, first + peakIndex(*duration)) : count;
  if (first >= end) co_return std::nullopt;
  co_return levels(peaks->mid(first, end - first), 100);
}

QCoro::Task<MixReport> mix(ProjectState state, double from, double to, WaveformCache* cache) {
  MixReport report;
  report.fromSec = r1(from);
  report.toSec = r1(to);
  if (!std::isfinite(from) || !std::isfinite(to)) {
    report.verdict = verdictFor(false, std::nullopt, std::nullopt);
    co_return report;
  }
  // Measured one clip after another; `state` is this call's own copy.
  for (const AudioClip& clip : state.audio) {
    if (!trackAudible(state, clip)) continue;
    if (!std::isfinite(clip.timelineStart) || !std::isfinite(clip.sourceDuration) ||
        !std::isfinite(clip.sourceStart))
      continue;
    const double clipEnd = clip.timelineStart + clip.sourceDuration;
    if (!(clipEnd > from && clip.timelineStart < to)) continue;
    const double overlapStart = std::max(from, clip.timelineStart);
    const double overlapEnd = std::min(clipEnd, to);
    if (!(overlapEnd - overlapStart > 0)) continue;
    const std::optional<AudioLevels> measured =
        co_await audio(clip.sourceURL, (overlapStart - clip.timelineStart) + clip.sourceStart,
                       overlapEnd - overlapStart, cache);
    if (!measured) continue;
    const double offset = clip.isMuted || !(clip.volume > 0)
                              ? -120.0
                              : 20 * std::log10(std::max(kFloorAmplitude, clip.volume)) +
                                    (std::isfinite(clip.gainDb) ? clip.gainDb : 0.0);
    Voice v;
    v.name = clip.name;
    v.itemId = clip.id.toString(QUuid::WithoutBraces).toUpper();
    v.startSec = r1(clip.timelineStart);
    v.durationSec = r1(clip.sourceDuration);
    v.speechDb = r1(measured->speechDb + offset);
    v.floorDb = r1(measured->floorDb + offset);
    v.isMuted = clip.isMuted;
    v.isBed = clip.sourceDuration > 60 || clip.name.toLower().startsWith(QStringLiteral("music"));
    report.voices.append(v);
  }

  std::optional<double> foreground, bed;
  bool anyAudible = false;
  for (const Voice& v : report.voices) {
    if (v.isMuted) continue;
    anyAudible = true;
    std::optional<double>& level = v.isBed ? bed : foreground;
    level = level ? std::max(*level, v.speechDb) : v.speechDb;
  }
  report.verdict = verdictFor(anyAudible, foreground, bed);
  std::stable_sort(report.voices.begin(), report.voices.end(),
                   [](const Voice& a, const Voice& b) { return a.speechDb > b.speechDb; });
  if (foreground) report.foregroundDb = r1(*foreground);
  if (bed) report.bedDb = r1(*bed);
  if (foreground && bed) report.separationDb = r1(*foreground - *bed);
  co_return report;
}

}  // namespace Measure
