#include "Engine/Color/ColorCompare.h"

#include <algorithm>
#include <cmath>

using ColorMath::rounded;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

double meanOf(const QList<ColorRead>& reads, double ColorRead::*field) {
  double sum = 0;
  for (const ColorRead& r : reads) sum += r.*field;
  return rounded(sum / reads.size(), 10);
}

ColorRead::Zone meanZone(const QList<ColorRead>& reads, ColorRead::Zone ColorRead::*zone) {
  double c[3] = {0, 0, 0};
  const double n = reads.size();
  for (const ColorRead& r : reads) {
    const QList<double>& chroma = (r.*zone).chroma;
    if (chroma.size() != 3) continue;
    for (int i = 0; i < 3; ++i) c[i] += chroma[i] / n;
  }
  return ColorRead::zoneOf(c[0], c[1], c[2]);
}

// The element-wise mean when every list has `size` values, else the first.
QList<double> meanList(const QList<ColorRead>& reads, QList<double> ColorRead::*list, int size,
                       double scale) {
  for (const ColorRead& r : reads)
    if ((r.*list).size() != size) return reads.first().*list;
  QList<double> out(size, 0.0);
  for (const ColorRead& r : reads)
    for (int i = 0; i < size; ++i) out[i] += (r.*list)[i];
  for (double& v : out) v = rounded(v / reads.size(), scale);
  return out;
}

std::optional<ColorRead::Family> meanFamily(const QList<ColorRead>& reads,
                                            std::optional<ColorRead::Family> ColorRead::*family) {
  double count = 0, w = 0, sinSum = 0, cosSum = 0, satSum = 0;
  for (const ColorRead& r : reads) {
    const auto& f = r.*family;
    if (!f) continue;
    count += 1;
    w += f->coverage;
    sinSum += f->coverage * std::sin(f->hue / kDeg);
    cosSum += f->coverage * std::cos(f->hue / kDeg);
    satSum += f->coverage * f->saturation;
  }
  if (count < 0.3 * reads.size() || w <= 0) return std::nullopt;
  double hue = std::atan2(sinSum, cosSum) * kDeg;
  if (hue < 0) hue += 360;
  return ColorRead::Family{rounded(hue, 10), rounded(satSum / w, 10),
                           rounded(w / reads.size(), 10)};
}

QList<double> chromaOr0(const QList<double>& chroma) {
  return chroma.size() == 3 ? chroma : QList<double>{0, 0, 0};
}

}  // namespace

ColorRead ColorRead::combine(const QList<ColorRead>& reads) {
  if (reads.isEmpty()) return empty();
  if (reads.size() == 1) return reads.first();
  ColorRead m;
  m.ire = meanOf(reads, &ColorRead::ire);
  m.median = meanOf(reads, &ColorRead::median);
  m.blackPoint = meanOf(reads, &ColorRead::blackPoint);
  m.whitePoint = meanOf(reads, &ColorRead::whitePoint);
  m.range = meanOf(reads, &ColorRead::range);
  m.saturation = meanOf(reads, &ColorRead::saturation);
  m.warmth = meanOf(reads, &ColorRead::warmth);
  m.greenMagenta = meanOf(reads, &ColorRead::greenMagenta);
  m.clippedHighPct = meanOf(reads, &ColorRead::clippedHighPct);
  m.clippedLowPct = meanOf(reads, &ColorRead::clippedLowPct);
  // The white share is known when every read knows it.
  if (std::all_of(reads.cbegin(), reads.cend(),
                  [](const ColorRead& r) { return r.clippedWhitePct.has_value(); })) {
    double white = 0;
    for (const ColorRead& r : reads) white += *r.clippedWhitePct;
    m.clippedWhitePct = rounded(white / reads.size(), 10);
  }
  m.shadows = meanZone(reads, &ColorRead::shadows);
  m.midtones = meanZone(reads, &ColorRead::midtones);
  m.highlights = meanZone(reads, &ColorRead::highlights);
  m.percentiles = meanList(reads, &ColorRead::percentiles, 7, 10);
  m.hueHistogram = meanList(reads, &ColorRead::hueHistogram, 12, 1000);
  for (const ColorRead& r : reads)
    for (const QString& name : r.hues)
      if (m.hues.size() < 3 && !m.hues.contains(name)) m.hues.append(name);
  for (const ColorRead& r : reads)
    if (r.skin && (!m.skin || r.skin->coverage > m.skin->coverage)) m.skin = r.skin;
  m.greens = meanFamily(reads, &ColorRead::greens);
  m.blues = meanFamily(reads, &ColorRead::blues);
  m.read = m.words();
  return m;
}

ColorRead::Lab ColorRead::srgbToLab(double r, double g, double b) {
  const auto linear = [](double c) {
    if (c < 0) return 0.0;
    if (c <= 0.04045) return c / 12.92;
    return std::pow((c + 0.055) / 1.055, 2.4);
  };
  r = linear(r);
  g = linear(g);
  b = linear(b);
  const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

ColorRead::Seam ColorRead::seam(const ColorRead& ref) const {
  const double levels[3] = {ref.blackPoint + 0.15 * ref.range, ref.median,
                            ref.whitePoint - 0.15 * ref.range};
  const Zone* mine[3] = {&shadows, &midtones, &highlights};
  const Zone* theirs[3] = {&ref.shadows, &ref.midtones, &ref.highlights};
  double zoneSum = 0;
  for (int z = 0; z < 3; ++z) {
    const double base = levels[z] / 100 * 255;
    const QList<double> a = chromaOr0(mine[z]->chroma);
    const QList<double> b = chromaOr0(theirs[z]->chroma);
    const Lab la = srgbToLab((a[0] + base) / 255, (a[1] + base) / 255, (a[2] + base) / 255);
    const Lab lb = srgbToLab((b[0] + base) / 255, (b[1] + base) / 255, (b[2] + base) / 255);
    zoneSum += std::sqrt((la.L - lb.L) * (la.L - lb.L) + (la.a - lb.a) * (la.a - lb.a) +
                         (la.b - lb.b) * (la.b - lb.b));
  }
  const double dw = (warmth - ref.warmth) / 6;
  const double dg = (greenMagenta - ref.greenMagenta) / 6;
  Seam s;
  s.deltaE = rounded(
      zoneSum / 3 + std::sqrt(dw * dw + dg * dg) + std::fabs(saturation - ref.saturation) / 6, 10);
  if (percentiles.size() == 7 && ref.percentiles.size() == 7) {
    double sum = 0;
    for (int i = 0; i < 7; ++i) sum += std::fabs(percentiles[i] - ref.percentiles[i]);
    s.toneGap = rounded(sum / 7, 10);
  } else {
    s.toneGap = rounded(std::fabs(median - ref.median), 10);
  }
  if (hueHistogram.size() == 12 && ref.hueHistogram.size() == 12) {
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += std::min(hueHistogram[i], ref.hueHistogram[i]);
    s.hueOverlap = rounded(sum, 1000);
  } else {
    s.hueOverlap = 1;
  }
  if (s.deltaE < 3)
    s.verdict = QStringLiteral("Reads as one grade.");
  else if (s.deltaE < 6)
    s.verdict = QStringLiteral("Close — a cut between them would pass; a side-by-side shows it.");
  else if (s.deltaE < 10)
    s.verdict =
        QStringLiteral("Visibly different: balance is off or the split tone does not match.");
  else
    s.verdict = QStringLiteral("Far apart — different grade, or different light entirely.");
  return s;
}

ColorRead::Moves ColorRead::moves(const ColorRead& ref, double d, bool matchCast) const {
  const auto hasSkin = [](const ColorRead& r) { return r.skin && r.skin->coverage > 3; };
  const double dWarmth = ref.warmth - warmth;
  const double dGreen = ref.greenMagenta - greenMagenta;
  Moves m;
  if (hasSkin(*this) && hasSkin(ref)) {
    m.temperature = std::clamp(0.7 * dWarmth * d, -12.0, 12.0);
    m.tint = std::clamp(-0.8 * dGreen * d, -12.0, 12.0);
    m.balanceCap = 55;
  } else if (hasSkin(*this)) {
    m.temperature = std::clamp(dWarmth * d, -15.0, 15.0);
    m.tint = std::clamp((-0.8 * dGreen - 0.6 * skin->offset) * d, -12.0, 12.0);
    m.balanceCap = 55;
  } else {
    m.temperature = std::clamp(1.5 * dWarmth * d, -40.0, 40.0);
    m.tint = std::clamp(-1.2 * dGreen * d, -20.0, 20.0);
    m.balanceCap = 100;
  }
  m.contrast = range > 5 ? std::clamp((ref.range / range - 1) * 30 * d, -12.0, 12.0) : 0.0;
  const double mSelf = std::max(median, 2.0) / 100;
  const double mRef = std::max(ref.median, 2.0) / 100;
  m.exposure =
      std::clamp(0.5 * std::log2(std::pow(mRef, 2.2) / std::pow(mSelf, 2.2)) * d, -0.5, 0.5);
  m.saturation = std::clamp(0.8 * (ref.saturation - saturation) * d, -30.0, 30.0);
  m.lift = std::clamp((ref.blackPoint - blackPoint) * d, -10.0, 10.0);
  m.gain = std::clamp(0.6 * (ref.whitePoint - whitePoint) * d, -10.0, 10.0);
  if (matchCast) {
    const double T = m.temperature / 1.5;
    const double D = m.tint / -1.2 / 1.5;
    const double bias[3] = {0.5 * T - 0.5 * D, D, -0.5 * T - 0.5 * D};
    const auto wheel = [&](const Zone& mine, const Zone& theirs) {
      ColorWheels::Wheel w{0, 0, 0};
      if (mine.chroma.size() != 3 || theirs.chroma.size() != 3) return w;
      for (int i = 0; i < 3; ++i)
        w[i] = std::clamp((theirs.chroma[i] - mine.chroma[i] - bias[i]) / 61 * 100 * 0.7 * d, -25.0,
                          25.0);
      return w;
    };
    m.wheels.shadows = wheel(shadows, ref.shadows);
    m.wheels.midtones = wheel(midtones, ref.midtones);
    for (double& v : m.wheels.midtones) v *= 0.6;
    m.wheels.highlights = wheel(highlights, ref.highlights);
  }
  return m;
}

bool ColorRead::Moves::isSettled() const {
  for (const auto& w : {wheels.shadows, wheels.midtones, wheels.highlights})
    for (double v : w)
      if (v != 0) return false;
  return std::fabs(exposure) < 0.03 && std::fabs(temperature) < 2 && std::fabs(lift) < 1.5 &&
         std::fabs(gain) < 1.5 && std::fabs(saturation) < 2;
}

void ColorRead::Moves::apply(GradeSettings& grade) const {
  grade.exposure = std::clamp(grade.exposure + exposure, -4.0, 4.0);
  grade.contrast = std::clamp(grade.contrast + contrast, -100.0, 100.0);
  grade.saturation = std::clamp(grade.saturation + saturation, -100.0, 100.0);
  grade.lift = std::clamp(grade.lift + lift, -100.0, 100.0);
  grade.gain = std::clamp(grade.gain + gain, -100.0, 100.0);
  grade.temperature = std::clamp(grade.temperature + temperature, -balanceCap, balanceCap);
  grade.tint = std::clamp(grade.tint + tint, -0.6 * balanceCap, 0.6 * balanceCap);
  const auto add = [](ColorWheels::Wheel& to, const ColorWheels::Wheel& by) {
    for (int i = 0; i < 3; ++i) to[i] = std::clamp(to[i] + by[i], -100.0, 100.0);
  };
  add(grade.wheels.shadows, wheels.shadows);
  add(grade.wheels.midtones, wheels.midtones);
  add(grade.wheels.highlights, wheels.highlights);
}

std::optional<QList<CurvePoint>> ColorRead::toneCurve(const ColorRead& ref, double d) const {
  if (percentiles.size() != 7 || ref.percentiles.size() != 7) return std::nullopt;
  QList<CurvePoint> points{CurvePoint{0, 0}};
  double lastX = 0, lastY = 0, largest = 0;
  for (int i = 0; i < 7; ++i) {
    const double x = percentiles[i] / 100;
    if (!(x > lastX + 0.01)) continue;
    const double candidate = x + std::clamp((ref.percentiles[i] / 100 - x) * d, -0.06, 0.06);
    const double y = std::min(std::max(lastY + 0.005, candidate), 0.985);
    points.append(CurvePoint{rounded(x, 1000), rounded(y, 1000)});
    largest = std::max(largest, std::fabs(y - x));
    lastX = x;
    lastY = y;
  }
  points.append(CurvePoint{1, 1});
  if (largest > 0.015) return points;
  return std::nullopt;
}

QList<HueShift> ColorRead::hueShifts(const ColorRead& ref, double d) const {
  QList<HueShift> out;
  const auto band = [&](const std::optional<Family>& mine, const std::optional<Family>& theirs,
                        double centre, double range) {
    if (!mine || !theirs || mine->coverage < 2 || theirs->coverage < 2) return;
    double diff = theirs->hue - mine->hue;
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    const double change = std::clamp(diff * d, -35.0, 35.0);
    const double scale =
        mine->saturation > 4
            ? std::clamp((theirs->saturation / mine->saturation - 1) * d + 1, 0.45, 1.4)
            : 1.0;
    if (std::fabs(change) < 3 && std::fabs(scale - 1) < 0.08) return;
    out.append(HueShift{centre, range, rounded(change, 10), rounded(scale, 100), 1});
  };
  band(greens, ref.greens, 110, 45);
  band(blues, ref.blues, 220, 40);
  if (skin && ref.skin && skin->coverage >= 3 && ref.skin->coverage >= 3) {
    const double change = std::clamp((ref.skin->hue - skin->hue) * d, -15.0, 15.0);
    const double scale =
        skin->saturation > 4
            ? std::clamp((ref.skin->saturation / skin->saturation - 1) * d * 0.6 + 1, 0.7, 1.25)
            : 1.0;
    if (!(std::fabs(change) < 2.5 && std::fabs(scale - 1) < 0.08))
      out.append(HueShift{rounded(skin->hue, 10), 18, rounded(change, 10), rounded(scale, 100), 1});
  }
  return out;
}
