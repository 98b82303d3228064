#include "Engine/StyleProfile/Fidelity.h"

#include "Engine/MeasureRecords/StrictJson.h"
#include "Engine/Sound/Decimals.h"

#include <QJsonArray>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Fidelity {
namespace {

using StyleReference::Measurements;

constexpr double kListedBelow = 0.95;
constexpr double kCutTolerance = 0.03;
// 0.03 inclusive as a decimal: 0.53 − 0.5 is a hair above 0.03 in doubles.
constexpr double kCutSlack = 1e-9;
constexpr double kTempoSpan = 0.22314355131420976;  // ln 1.25

struct Scored {
  QString name;
  double value = 0;
  QString miss;
};

double atLeast0(double x) { return std::max(0.0, x); }

QString fmt(double x) { return QString::asprintf("%.2f", std::isfinite(x) ? x : 0.0); }

QString pct(double share) {
  const double p = std::isfinite(share) ? std::round(share * 100) : 0.0;
  return QString::number(qint64(p)) + QLatin1Char('%');
}

QList<double> durations(const Measurements& m) {
  QList<double> out;
  out.reserve(m.shots.size());
  for (const StyleReference::Shot& s : m.shots) out.append(s.durationSeconds);
  return out;
}

// The element at ⌊n/2⌋ of the sorted shot lengths (the upper middle); 0
// without shots.
double medianShot(const Measurements& m) {
  QList<double> d = durations(m);
  if (d.isEmpty()) return 0;
  std::sort(d.begin(), d.end());
  return d.at(d.size() / 2);
}

double cutsPerMinute(const Measurements& m) { return m.pacing ? m.pacing->cutsPerMinute : 0; }

Scored pacing(const Measurements& r, const Measurements& f) {
  double value = 0;
  if (r.shots.size() >= 2) {
    value = 1 - ksDistance(durations(r), durations(f));
  } else {
    const double one = r.shots.isEmpty() ? 0.05 : r.shots.first().durationSeconds;
    const double rs = std::max(one, 0.05);
    const double m = std::max(medianShot(f), 0.05);
    value = atLeast0(1 - std::abs(std::log(rs / m)));
  }
  return {QStringLiteral("pacing"), value,
          QStringLiteral("Pacing: median shot ") + fmt(medianShot(r)) +
              QStringLiteral("s vs the reference's ") + fmt(medianShot(f)) + QStringLiteral("s; ") +
              fmt(cutsPerMinute(r)) + QStringLiteral(" vs ") + fmt(cutsPerMinute(f)) +
              QStringLiteral(" cuts a minute.")};
}

double pictureScore(double ireR, double satR, double ireF, double satF) {
  return atLeast0(1 - std::hypot(ireR - ireF, satR - satF) / 40);
}

double gradeScore(const Measurements& r, const Measurements& f) {
  double shotScore = 0;
  if (!r.shots.isEmpty() && !f.shots.isEmpty() && r.durationSeconds > 0 && f.durationSeconds > 0) {
    double sum = 0;
    for (const StyleReference::Shot& s : r.shots) {
      const double at =
          (s.startSeconds + s.durationSeconds / 2) / r.durationSeconds * f.durationSeconds;
      const StyleReference::Shot* match = &f.shots.first();
      for (const StyleReference::Shot& g : f.shots)
        if (g.startSeconds <= at) match = &g;
      sum += pictureScore(s.ire, s.saturation, match->ire, match->saturation);
    }
    shotScore = sum / double(r.shots.size());
  } else {
    shotScore = pictureScore(r.colour.meanIRE, r.colour.meanSaturation, f.colour.meanIRE,
                             f.colour.meanSaturation);
  }
  const double warmth = atLeast0(1 - std::abs(r.colour.warmth - f.colour.warmth) / 30);
  return 0.7 * shotScore + 0.3 * warmth;
}

Scored grade(const Measurements& r, const Measurements& f) {
  return {QStringLiteral("grade"), gradeScore(r, f),
          QStringLiteral("Grade: brightness ") + fmt(r.colour.meanIRE) + QStringLiteral(" vs ") +
              fmt(f.colour.meanIRE) + QStringLiteral(" IRE, saturation ") +
              fmt(r.colour.meanSaturation) + QStringLiteral(" vs ") + fmt(f.colour.meanSaturation) +
              QStringLiteral(", warmth ") + fmt(r.colour.warmth) + QStringLiteral(" vs ") +
              fmt(f.colour.warmth) + QStringLiteral(".")};
}

double onBeat(const Measurements& m) {
  return m.music.beatSync ? m.music.beatSync->onBeatRatio : 0;
}

Scored rhythm(const Measurements& r, const Measurements& f) {
  const double bpmF = f.music.bpm.value_or(0);
  const double a = r.music.bpm && *r.music.bpm > 0 ? bpmAgreement(*r.music.bpm, bpmF) : 0;
  const double value = f.music.beatSync ? a * atLeast0(1 - std::abs(onBeat(r) - onBeat(f))) : a;
  return {QStringLiteral("rhythm"), value,
          QStringLiteral("Rhythm: ") + (r.music.bpm ? fmt(*r.music.bpm) : QStringLiteral("no")) +
              QStringLiteral(" bpm vs the reference's ") + fmt(bpmF) + QStringLiteral("; ") +
              pct(onBeat(r)) + QStringLiteral(" of cuts on the beat vs ") + pct(onBeat(f)) +
              QStringLiteral(".")};
}

QList<double> cutPositions(const Measurements& m, double length) {
  QList<double> out;
  for (qsizetype i = 1; i < m.shots.size(); ++i) out.append(m.shots.at(i).startSeconds / length);
  return out;
}

Scored structure(const Measurements& r, const Measurements& f) {
  const double nR = double(r.shots.size());
  const double nF = double(f.shots.size());
  const double count = nR > 0 ? 0.5 * atLeast0(1 - std::abs(std::log(nR / nF)) / std::log(2.0)) : 0;
  const double alignment = boundaryAlignment(cutPositions(r, std::max(r.durationSeconds, 0.01)),
                                             cutPositions(f, f.durationSeconds));
  return {QStringLiteral("structure"), count + 0.5 * alignment,
          QStringLiteral("Structure: ") + QString::number(r.shots.size()) +
              QStringLiteral(" shots vs the reference's ") + QString::number(f.shots.size()) +
              QStringLiteral("; ") + pct(alignment) +
              QStringLiteral(" of cuts land where the reference's do (as a share of the "
                             "runtime).")};
}

double typeScore(const StyleReference::Typography& r, const StyleReference::Typography& f) {
  QList<double> terms{atLeast0(1 - 2 * std::abs(r.coverage - f.coverage))};
  if (r.coverage > 0) {
    terms << atLeast0(1 - 3 * std::abs(r.meanY - f.meanY))
          << atLeast0(1 - std::abs(r.meanLineHeight - f.meanLineHeight) / 0.05)
          << atLeast0(1 - std::abs(r.upperCaseRatio - f.upperCaseRatio));
    const auto inkR = r.look ? rgb(r.look->colorHex) : std::nullopt;
    const auto inkF = f.look ? rgb(f.look->colorHex) : std::nullopt;
    if (inkR && inkF) {
      const double d =
          std::sqrt(std::pow((*inkR)[0] - (*inkF)[0], 2) + std::pow((*inkR)[1] - (*inkF)[1], 2) +
                    std::pow((*inkR)[2] - (*inkF)[2], 2));
      terms << atLeast0(1 - 2 * d / std::sqrt(3.0));
    }
  } else {
    terms << 0;
  }
  double sum = 0;
  for (double t : terms) sum += t;
  return sum / double(terms.size());
}

Scored type(const Measurements& r, const Measurements& f) {
  const StyleReference::Typography& tr = r.typography;
  const StyleReference::Typography& tf = f.typography;
  return {QStringLiteral("type"), typeScore(tr, tf),
          QStringLiteral("Type: text on ") + pct(tr.coverage) +
              QStringLiteral(" of the render vs ") + pct(tf.coverage) +
              QStringLiteral(", sitting at ") + fmt(tr.meanY) + QStringLiteral(" vs ") +
              fmt(tf.meanY) + QStringLiteral(" of frame height (0 top), ") +
              pct(tr.upperCaseRatio) + QStringLiteral(" vs ") + pct(tf.upperCaseRatio) +
              QStringLiteral(" caps.")};
}

}  // namespace
}  // namespace Fidelity

QJsonObject FidelityReport::toJson() const {
  return {{QStringLiteral("pacing"), pacing},
          {QStringLiteral("grade"), grade},
          {QStringLiteral("rhythm"), rhythm},
          {QStringLiteral("structure"), structure},
          {QStringLiteral("type"), type},
          {QStringLiteral("overall"), overall},
          {QStringLiteral("applicable"), QJsonArray::fromStringList(applicable)},
          {QStringLiteral("worst"), QJsonArray::fromStringList(worst)}};
}

std::optional<FidelityReport> FidelityReport::fromJson(const JsonReader& r, QString* failure) {
  return StyleReference::Strict::guarded(
      [&] {
        FidelityReport report;
        report.pacing = r.requireDouble(QStringLiteral("pacing"));
        report.grade = r.requireDouble(QStringLiteral("grade"));
        report.rhythm = r.requireDouble(QStringLiteral("rhythm"));
        report.structure = r.requireDouble(QStringLiteral("structure"));
        report.type = r.requireDouble(QStringLiteral("type"));
        report.overall = r.requireDouble(QStringLiteral("overall"));
        report.applicable = StyleReference::Strict::strings(r, QStringLiteral("applicable"));
        report.worst = StyleReference::Strict::strings(r, QStringLiteral("worst"));
        return report;
      },
      failure);
}

namespace Fidelity {

FidelityReport compare(const Measurements& r, const Measurements& f) {
  QList<Scored> scored;
  const bool cutVideo = !f.isStill && f.shots.size() >= 2;
  if (cutVideo) scored.append(pacing(r, f));
  scored.append(grade(r, f));
  if (f.music.hasAudio && f.music.bpm && *f.music.bpm > 0) scored.append(rhythm(r, f));
  if (cutVideo && f.durationSeconds > 0) scored.append(structure(r, f));
  if (f.typography.coverage >= 0.05) scored.append(type(r, f));

  FidelityReport report;
  double sum = 0;
  for (const Scored& s : scored) {
    sum += s.value;
    report.applicable.append(s.name);
    const double rounded = Decimals::roundFinite(s.value, 3);
    if (s.name == u"pacing") report.pacing = rounded;
    if (s.name == u"grade") report.grade = rounded;
    if (s.name == u"rhythm") report.rhythm = rounded;
    if (s.name == u"structure") report.structure = rounded;
    if (s.name == u"type") report.type = rounded;
  }
  report.overall = Decimals::roundFinite(sum / double(scored.size()), 3);

  QList<Scored> misses;
  for (const Scored& s : scored)
    if (s.value < kListedBelow) misses.append(s);
  std::stable_sort(misses.begin(), misses.end(),
                   [](const Scored& a, const Scored& b) { return a.value < b.value; });
  for (qsizetype i = 0; i < std::min<qsizetype>(3, misses.size()); ++i)
    report.worst.append(misses.at(i).miss + QStringLiteral(" (score ") + fmt(misses.at(i).value) +
                        QStringLiteral(")"));
  return report;
}

double ksDistance(QList<double> a, QList<double> b) {
  if (a.isEmpty() || b.isEmpty()) return 1;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  const double n = double(a.size());
  const double m = double(b.size());
  qsizetype i = 0;
  qsizetype j = 0;
  double largest = 0;
  while (i < a.size() && j < b.size()) {
    const double x = std::min(a.at(i), b.at(j));
    while (i < a.size() && a.at(i) <= x) ++i;
    while (j < b.size() && b.at(j) <= x) ++j;
    largest = std::max(largest, std::abs(double(i) / n - double(j) / m));
  }
  return largest;
}

namespace {

double shareNear(const QList<double>& p, const QList<double>& q) {
  qsizetype near = 0;
  for (double x : p)
    if (std::any_of(q.begin(), q.end(),
                    [x](double y) { return std::abs(x - y) <= kCutTolerance + kCutSlack; }))
      ++near;
  return double(near) / double(p.size());
}

}  // namespace

double boundaryAlignment(const QList<double>& a, const QList<double>& b) {
  if (a.isEmpty()) return b.isEmpty() ? 1 : 0;
  if (b.isEmpty()) return 0;
  return (shareNear(a, b) + shareNear(b, a)) / 2;
}

double bpmAgreement(double a, double b) {
  if (!(a > 0) || !(b > 0)) return 0;
  const double d = std::min(
      {std::abs(std::log(0.5 * a / b)), std::abs(std::log(a / b)), std::abs(std::log(2 * a / b))});
  return atLeast0(1 - d / kTempoSpan);
}

std::optional<std::array<double, 3>> rgb(const QString& hex) {
  qsizetype from = 0;
  qsizetype to = hex.size();
  while (from < to && hex.at(from) == u'#') ++from;
  while (to > from && hex.at(to - 1) == u'#') --to;
  const QStringView digits = QStringView(hex).sliced(from, to - from);
  if (digits.size() != 6) return std::nullopt;
  for (QChar c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
      return std::nullopt;
  bool ok = false;
  const uint v = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return std::array<double, 3>{double((v >> 16) & 0xff) / 255, double((v >> 8) & 0xff) / 255,
                               double(v & 0xff) / 255};
}

}  // namespace Fidelity
