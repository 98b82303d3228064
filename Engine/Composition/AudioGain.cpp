#include "Engine/Composition/AudioGain.h"

#include "Engine/Composition/KeyHasher.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace CompositionBuilder {
namespace {

// Nearest integer, halves away from zero.
int64_t roundTicks(double v) { return int64_t(std::llround(v)); }

const QString kHold = QStringLiteral("hold");
const QString kSCurve = QStringLiteral("sCurve");

// The envelope level at clip time x over the clamped, sorted points.
double levelAt(const QList<GainPoint>& p, double volume, double x) {
  if (p.isEmpty()) return volume;
  if (std::isnan(x) || x <= p[0].t) return p[0].level;
  const int n = int(p.size());
  for (int i = 0; i + 1 < n; ++i) {
    if (!(p[i + 1].t > x)) continue;
    const double span = p[i + 1].t - p[i].t;
    if (span <= 0.0001) return p[i + 1].level;
    if (p[i].curve == kHold) return p[i].level;
    const double u = (x - p[i].t) / span;
    const double a = p[i].level, b = p[i + 1].level;
    if (p[i].curve == kSCurve) return a + (b - a) * u * u * (3 - 2 * u);
    return a + (b - a) * u;
  }
  return p[n - 1].level;
}

}  // namespace

void applyGain(AudioMixInputParameters* params, RampLedger& ledger, double volume, double gainDb,
               double fadeIn, double fadeOut, const std::optional<QList<GainPoint>>& gain,
               const MediaTimeRange& range, int32_t timescale) {
  if (!params || timescale <= 0) return;
  const double D = range.duration.seconds();
  if (!(D > 0.01)) return;

  const double g = std::isnan(gainDb) ? -60.0 : std::clamp(gainDb, -60.0, 40.0);
  const double G = g == 0 ? 1.0 : std::pow(10.0, g / 20.0);
  auto fadeLength = [D](double f) { return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, D / 2); };
  const double Fi = fadeLength(fadeIn), Fo = fadeLength(fadeOut);

  QList<GainPoint> P;
  for (GainPoint q : gain.value_or(QList<GainPoint>{})) {
    q.t = std::clamp(std::isnan(q.t) ? 0.0 : q.t, 0.0, D);
    q.level = std::clamp(std::isnan(q.level) ? 0.0 : q.level, 0.0, 1.5);
    P.append(q);
  }
  std::stable_sort(P.begin(), P.end(),
                   [](const GainPoint& a, const GainPoint& b) { return a.t < b.t; });

  std::set<double> cuts{0.0, D};
  if (Fi > 0.01) cuts.insert(Fi);
  if (Fo > 0.01) cuts.insert(D - Fo);
  for (int i = 0; i < P.size(); ++i) {
    cuts.insert(P[i].t);
    if (i + 1 >= P.size()) continue;
    const double d = P[i + 1].t - P[i].t;
    if (P[i].curve == kSCurve) {
      for (int k = 1; k <= 7; ++k) cuts.insert(P[i].t + d * k * 0.125);
    } else if (P[i].curve == kHold) {
      const double before = P[i + 1].t - 0.005;
      cuts.insert(before >= P[i].t ? before : P[i].t);
    }
  }
  std::vector<double> c;
  for (double v : cuts)
    if (v >= 0 && v <= D) c.push_back(v);

  if (!P.isEmpty() && (Fi > 0.01 || Fo > 0.01)) {
    std::set<double> refined(c.begin(), c.end());
    for (size_t i = 0; i + 1 < c.size(); ++i) {
      const double m = (c[i] + c[i + 1]) * 0.5;
      if (m < Fi || m > D - Fo) refined.insert(m);
    }
    c.assign(refined.begin(), refined.end());
  }

  if (c.size() >= 66) {
    const size_t N = c.size();
    std::set<double> thin;
    for (int k = 0; k <= 64; ++k)
      thin.insert(c[size_t(std::llround(double(k) * double(N - 1) / 64.0))]);
    c.assign(thin.begin(), thin.end());
  }

  auto F = [&](double x) {
    double f = G;
    if (Fi > 0.01 && x < Fi) f *= std::max(x / Fi, 0.0);
    if (Fo > 0.01 && x > D - Fo) f *= std::max((D - x) / Fo, 0.0);
    return f;
  };

  const int64_t S0 = range.start.convertScale(timescale).value;
  const int64_t E = S0 + roundTicks(D * timescale);
  int64_t L = ledger.highWater.contains(params) ? ledger.highWater.value(params) : S0;
  if (L < S0) L = S0;
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    const double a = c[i], b = c[i + 1];
    const int64_t s = std::max(S0 + roundTicks(a * timescale), L);
    const int64_t e = std::min(S0 + roundTicks(b * timescale), E);
    if (s >= e) continue;
    const float v0 = float(levelAt(P, volume, a) * F(a));
    const float v1 = float(levelAt(P, volume, b) * F(b));
    params->setVolumeRamp(v0, v1,
                          {MediaTime::make(s, timescale), MediaTime::make(e - s, timescale)});
    L = e;
  }
  ledger.highWater.insert(params, L);
}

std::shared_ptr<AudioMix> makeAudioMix(const ProjectState& state,
                                       const QList<AudioAssignment>& assignments,
                                       const Composition& composition) {
  if (assignments.isEmpty()) return nullptr;
  QHash<QUuid, const VideoClip*> videos;
  QHash<QUuid, const AudioClip*> sounds;
  for (const VideoClip& v : state.clips) videos.insert(v.id, &v);
  for (const AudioClip& a : state.audio) sounds.insert(a.id, &a);
  RampLedger ledger;
  auto mix = std::make_shared<AudioMix>();
  for (const AudioAssignment& assignment : assignments) {
    if (!composition.track(assignment.trackID)) continue;
    auto params = std::make_shared<AudioMixInputParameters>(assignment.trackID);
    for (const auto& entry : assignment.entries) {
      const MediaTimeRange range{MediaTime::fromSeconds(entry.start),
                                 MediaTime::fromSeconds(entry.duration)};
      if (const VideoClip* v = videos.value(entry.ownerID)) {
        applyGain(params.get(), ledger, v->volume, v->gainDb, v->fadeIn, v->fadeOut, v->gain, range,
                  kCompositionTimescale);
      } else if (const AudioClip* a = sounds.value(entry.ownerID)) {
        applyGain(params.get(), ledger, a->volume, a->gainDb, a->fadeIn, a->fadeOut, a->gain, range,
                  kCompositionTimescale);
      }
    }
    mix->inputParameters.append(params);
  }
  if (mix->inputParameters.isEmpty()) return nullptr;
  return mix;
}

qint64 mixKey(const ProjectState& state) {
  KeyHasher h;
  auto feed = [&h](const auto& clip) {
    h.add(clip.id);
    h.add(clip.volume);
    h.add(clip.gainDb);
    h.add(clip.fadeIn);
    h.add(clip.fadeOut);
    if (clip.gain)
      for (const GainPoint& p : *clip.gain) {
        h.add(p.t);
        h.add(p.level);
        h.add(p.curve);
      }
  };
  for (const VideoClip& v : state.clips) feed(v);
  for (const AudioClip& a : state.audio) feed(a);
  return h.result();
}

}  // namespace CompositionBuilder
