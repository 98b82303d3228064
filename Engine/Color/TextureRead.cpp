#include "Engine/Color/TextureRead.h"

#include "Engine/Color/ColorRead.h"
#include "Platform/Json.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

using ColorMath::rounded;

namespace {

// Rounded, with −0 written as 0.
double tidy(double value, double scale) {
  const double r = rounded(value, scale);
  return r == 0 ? 0.0 : r;
}

// The shortest decimal that reads back as `value`, always with a digit after
// the point ("2.3", "12.0", "-0.45").
QString decimal(double value) {
  QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

// Per row, whether a cell lies within `r` cells of a hot cell both ways:
// a running count along rows, then along columns.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& hot, int w, int h, int r) {
  std::vector<uint8_t> across(hot.size()), out(hot.size());
  std::vector<int> prefix(std::max(w, h) + 1);
  for (int y = 0; y < h; ++y) {
    prefix[0] = 0;
    for (int x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + hot[y * w + x];
    for (int x = 0; x < w; ++x)
      across[y * w + x] = prefix[std::min(w, x + r + 1)] - prefix[std::max(0, x - r)] > 0;
  }
  for (int x = 0; x < w; ++x) {
    prefix[0] = 0;
    for (int y = 0; y < h; ++y) prefix[y + 1] = prefix[y] + across[y * w + x];
    for (int y = 0; y < h; ++y)
      out[y * w + x] = prefix[std::min(h, y + r + 1)] - prefix[std::max(0, y - r)] > 0;
  }
  return out;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

std::optional<TextureRead> TextureRead::measure(const QImage& source) {
  if (source.isNull() || source.width() < 64 || source.height() < 64) return std::nullopt;
  const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return std::nullopt;
  const int W = image.width();
  const int H = image.height();

  std::vector<float> Y(size_t(W) * H);
  for (int y = 0; y < H; ++y) {
    const uchar* row = image.constScanLine(y);
    float* out = &Y[size_t(y) * W];
    for (int x = 0; x < W; ++x)
      out[x] = 0.2126f * row[x * 4] + 0.7152f * row[x * 4 + 1] + 0.0722f * row[x * 4 + 2];
  }
  const auto at = [&](int x, int y) { return Y[size_t(y) * W + x]; };

  // Bars: runs of dark rows (mean luma below 5, none above 14) from each edge.
  const auto darkRow = [&](int y) {
    double sum = 0;
    float top = 0;
    for (int x = 0; x < W; ++x) {
      sum += at(x, y);
      top = std::max(top, at(x, y));
    }
    return sum / W < 5 && top < 14;
  };
  const auto darkColumn = [&](int x) {
    double sum = 0;
    float top = 0;
    for (int y = 0; y < H; ++y) {
      sum += at(x, y);
      top = std::max(top, at(x, y));
    }
    return sum / H < 5 && top < 14;
  };
  const int rowCap = std::max(1, H / 3);
  const int colCap = std::max(1, W / 3);
  int top = 0, bottom = 0, left = 0, right = 0;
  while (top < rowCap && darkRow(top)) ++top;
  while (bottom < rowCap && darkRow(H - 1 - bottom)) ++bottom;
  while (left < colCap && darkColumn(left)) ++left;
  while (right < colCap && darkColumn(W - 1 - right)) ++right;
  const auto lopsided = [](int a, int b, int extent) {
    const int d = std::abs(a - b);
    return extent > 159 ? d > extent / 40 : d >= 5;
  };
  if (lopsided(top, bottom, H)) top = bottom = 0;
  if (lopsided(left, right, W)) left = right = 0;

  const int x0 = left + 2, x1 = W - right - 2, y0 = top + 2, y1 = H - bottom - 2;
  if (x1 - x0 < 33 || y1 - y0 < 33) return std::nullopt;

  // Two 5 × 5 box means: D of Y, E of D, each valid 2 further inside.
  std::vector<float> D(Y.size()), E(Y.size()), tmp(Y.size());
  const auto box = [&](const std::vector<float>& in, std::vector<float>& out, int inset) {
    const int ax = x0 + inset, bx = x1 - inset, ay = y0 + inset, by = y1 - inset;
    for (int y = ay - 2; y < by + 2; ++y)
      for (int x = ax; x < bx; ++x) {
        const float* p = &in[size_t(y) * W + x];
        tmp[size_t(y) * W + x] = (p[-2] + p[-1] + p[0] + p[1] + p[2]) / 5;
      }
    for (int y = ay; y < by; ++y)
      for (int x = ax; x < bx; ++x) {
        const size_t i = size_t(y) * W + x;
        out[i] = (tmp[i - 2 * W] + tmp[i - W] + tmp[i] + tmp[i + W] + tmp[i + 2 * W]) / 5;
      }
  };
  box(Y, D, 2);
  box(D, E, 4);

  double zoneVar[3] = {0, 0, 0};
  int zoneCount[3] = {0, 0, 0};
  double coarse = 0;
  int flatBlocks = 0;
  for (int by = y0 + 4; by + 16 < y1 - 4; by += 16)
    for (int bx = x0 + 4; bx + 16 < x1 - 4; bx += 16) {
      float lo = 255, hi = 0;
      double sq = 0, e = 0, e2 = 0;
      for (int y = by; y < by + 16; ++y)
        for (int x = bx; x < bx + 16; ++x) {
          const size_t i = size_t(y) * W + x;
          lo = std::min(lo, Y[i]);
          hi = std::max(hi, Y[i]);
          const double r = Y[i] - D[i];
          sq += r * r;
          e += E[i];
          e2 += double(E[i]) * E[i];
        }
      e /= 256;
      e2 /= 256;
      const double sd = std::sqrt(std::max(0.0, e2 - e * e));
      if (!(sd < 3 && lo > 6 && hi < 248)) continue;
      const int zone = e < 64 ? 0 : e < 170 ? 1 : 2;
      zoneVar[zone] += sq / 256 * 1.0416666666666667;
      zoneCount[zone] += 1;
      double cells = 0;
      for (int cy = by; cy < by + 16; cy += 2)
        for (int cx = bx; cx < bx + 16; cx += 2) {
          double m = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              const size_t i = size_t(cy + dy) * W + cx + dx;
              m += Y[i] - D[i];
            }
          m /= 4;
          cells += m * m;
        }
      coarse += cells / 64;
      flatBlocks += 1;
    }

  const double scale = std::sqrt(1080.0 / (H - top - bottom));
  const int total = zoneCount[0] + zoneCount[1] + zoneCount[2];
  const double V = zoneVar[0] + zoneVar[1] + zoneVar[2];
  TextureRead t;
  const double grain = total > 0 ? std::sqrt(V / total) * scale : 0;
  const auto zoneGrain = [&](int z) {
    return zoneCount[z] > 0 ? std::sqrt(zoneVar[z] / zoneCount[z]) * scale : 0.0;
  };
  double grainSize = 1;
  if (total > 0) {
    const double m = std::sqrt((V / total) / (25.0 / 24));
    if (m > 0.3) {
      const double r = std::sqrt(coarse / flatBlocks) / m / 0.46;
      if (r >= 1) grainSize = std::min(r, 3.0);
    }
  }

  // The half-resolution grid of 2 × 2 cells.
  const int Wh = (x1 - x0) / 2, Hh = (y1 - y0) / 2;
  std::vector<float> L(size_t(Wh) * Hh);
  std::vector<int> warmthOf(L.size());
  std::vector<uint8_t> hot(L.size());
  int hotCount = 0;
  for (int r = 0; r < Hh; ++r) {
    const int py = y0 + 2 * r;
    const uchar* row = image.constScanLine(py);
    for (int c = 0; c < Wh; ++c) {
      const int px = x0 + 2 * c;
      const size_t i = size_t(r) * Wh + c;
      L[i] = (at(px, py) + at(px + 1, py) + at(px, py + 1) + at(px + 1, py + 1)) / 4;
      warmthOf[i] = int(row[px * 4]) - int(row[px * 4 + 2]);
      hot[i] = L[i] > 232;
      hotCount += hot[i];
    }
  }
  double bloom = 0, bloomWarmth = 0;
  const double f = double(hotCount) / L.size();
  if (f > 0.001 && f < 0.2) {
    const double O = Hh / 540.0;
    const int r1 = std::max(1, int(2 * O)), r2 = std::max(2, int(7 * O));
    const int r3 = std::max(3, int(14 * O)), r4 = std::max(4, int(26 * O));
    const auto d1 = dilate(hot, Wh, Hh, r1), d2 = dilate(hot, Wh, Hh, r2);
    const auto d3 = dilate(hot, Wh, Hh, r3), d4 = dilate(hot, Wh, Hh, r4);
    double nearL = 0, nearW = 0, farL = 0, farW = 0;
    int nearN = 0, farN = 0;
    for (size_t i = 0; i < L.size(); ++i) {
      if (d2[i] && !d1[i]) {
        nearL += L[i];
        nearW += warmthOf[i];
        ++nearN;
      } else if (d4[i] && !d3[i]) {
        farL += L[i];
        farW += warmthOf[i];
        ++farN;
      }
    }
    if (nearN > 50 && farN > 50) {
      bloom = (nearL / nearN - farL / farN) / 255 * 100;
      bloomWarmth = nearW / nearN - farW / farN;
    }
  }

  double corner = 0, ring = 0;
  int cornerN = 0, ringN = 0;
  const double half = 0.5 * std::sqrt(double(Wh) * Wh + double(Hh) * Hh);
  for (int r = 0; r < Hh; ++r)
    for (int c = 0; c < Wh; ++c) {
      const double rho = std::hypot(c - Wh * 0.5, r - Hh * 0.5) / half;
      const double level = std::log2(L[size_t(r) * Wh + c] + 6.0);
      if (rho > 0.86) {
        corner += level;
        ++cornerN;
      } else if (rho > 0.42 && rho < 0.6) {
        ring += level;
        ++ringN;
      }
    }
  const double vignette = cornerN > 0 && ringN > 0 ? corner / cornerN - ring / ringN : 0;

  t.grain = total < 3 ? -1 : tidy(grain, 100);
  t.grainShadows = tidy(zoneGrain(0), 100);
  t.grainMidtones = tidy(zoneGrain(1), 100);
  t.grainHighlights = tidy(zoneGrain(2), 100);
  t.grainSize = tidy(grainSize, 100);
  t.bloom = tidy(bloom, 100);
  t.bloomWarmth = tidy(bloomWarmth, 100);
  t.vignette = tidy(vignette, 100);
  t.vignetteConsistency = vignette < -0.25 ? 1 : 0;
  t.letterbox = tidy(double(std::min(top, bottom)) / H, 1000);
  t.pillarbox = tidy(double(std::min(left, right)) / W, 1000);
  t.pictureAspect = tidy(double(x1 - x0) / (y1 - y0), 100);
  t.read = t.words();
  return t;
}

std::optional<TextureRead> TextureRead::combine(const QList<TextureRead>& reads) {
  if (reads.isEmpty()) return std::nullopt;
  std::vector<double> grain, shadows, mids, highs, size, bloom, warmth, letter, pillar, aspect;
  double vignette = 0;
  int vignetted = 0;
  for (const TextureRead& r : reads) {
    if (r.grain >= 0) {
      grain.push_back(r.grain);
      size.push_back(r.grainSize);
      if (r.grainShadows > 0) shadows.push_back(r.grainShadows);
      if (r.grainMidtones > 0) mids.push_back(r.grainMidtones);
      if (r.grainHighlights > 0) highs.push_back(r.grainHighlights);
    }
    if (r.bloom != 0) {
      bloom.push_back(r.bloom);
      warmth.push_back(r.bloomWarmth);
    }
    vignette += r.vignette;
    if (r.vignette < -0.25) ++vignetted;
    letter.push_back(r.letterbox);
    pillar.push_back(r.pillarbox);
    aspect.push_back(r.pictureAspect);
  }
  TextureRead t;
  t.grain = tidy(medianOf(grain), 100);
  t.grainShadows = tidy(medianOf(shadows), 100);
  t.grainMidtones = tidy(medianOf(mids), 100);
  t.grainHighlights = tidy(medianOf(highs), 100);
  t.grainSize = tidy(medianOf(size), 100);
  t.bloom = tidy(medianOf(bloom), 100);
  t.bloomWarmth = tidy(medianOf(warmth), 100);
  t.vignette = tidy(vignette / reads.size(), 100);
  t.vignetteConsistency = tidy(double(vignetted) / reads.size(), 100);
  t.letterbox = tidy(medianOf(letter), 1000);
  t.pillarbox = tidy(medianOf(pillar), 1000);
  t.pictureAspect = tidy(medianOf(aspect), 100);
  t.read = t.words();
  return t;
}

QString TextureRead::words() const {
  QStringList parts;
  if (grain < 0) {
    parts << QStringLiteral("no flat area to read grain");
  } else if (grain < 0.9) {
    parts << QStringLiteral("clean, no grain (σ ") + decimal(grain) + QStringLiteral(")");
  } else {
    QString g = grain < 2     ? QStringLiteral("fine")
                : grain < 4.5 ? QStringLiteral("visible")
                              : QStringLiteral("heavy");
    g += QStringLiteral(" grain σ ") + decimal(grain);
    if (grainHighlights > 0 && grainShadows > 0 && grainHighlights < 0.6 * grainShadows)
      g += QStringLiteral(" living in the shadows");
    if (grainSize >= 1.6) g += QStringLiteral(", coarse");
    parts << g;
  }
  if (bloom >= 4 && bloomWarmth >= 4)
    parts << QStringLiteral("warm halation off the highlights (+") + decimal(bloom) +
                 QStringLiteral(" IRE bleed)");
  else if (bloom >= 6)
    parts << QStringLiteral("soft bloom off the highlights (+") + decimal(bloom) +
                 QStringLiteral(" IRE)");
  else
    parts << QStringLiteral("hard highlight edges");
  if (vignette <= -0.3 && vignetteConsistency >= 0.6)
    parts << QStringLiteral("vignette ") + decimal(vignette) +
                 QStringLiteral(" stops in the corners");
  if (letterbox >= 0.04)
    parts << QStringLiteral("letterboxed to ") + decimal(pictureAspect) + QStringLiteral(":1");
  else if (pillarbox >= 0.04)
    parts << QStringLiteral("pillarboxed to ") + decimal(pictureAspect) + QStringLiteral(":1");
  return parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

std::optional<GrainSettings> TextureRead::grainSettings() const {
  if (!(grain >= 0.9)) return std::nullopt;
  const double base = grainMidtones > 0 ? grainMidtones : grain;
  GrainSettings g;
  g.amount = std::round(std::clamp(base / 0.9 / 17.7 * 100, 5.0, 100.0));
  g.size = std::clamp(grainSize, 0.6, 3.0);
  g.shadowBias =
      grainHighlights > 0 && grainShadows > 0
          ? std::round(std::clamp((1 - grainHighlights / grainShadows) * 100, 0.0, 100.0))
          : 60.0;
  return g;
}

QList<ClipEffect> TextureRead::effects() const {
  QList<ClipEffect> out;
  if (const auto g = grainSettings()) {
    ClipEffect e = ClipEffect::make(ClipEffect::Kind::grain);
    e.grain = *g;
    out.append(e);
  }
  const bool halation = bloom >= 4 && bloomWarmth >= 4;
  if (halation || bloom >= 6) {
    ClipEffect e = ClipEffect::make(halation ? ClipEffect::Kind::halation : ClipEffect::Kind::glow);
    GlowSettings glow;
    glow.threshold = 82;
    glow.radius = 20;
    glow.strength = std::round(std::clamp(bloom * 2.5, 10.0, 45.0));
    glow.tintHex.reset();
    e.glow = glow;
    out.append(e);
  }
  if (vignette <= -0.3 && vignetteConsistency >= 0.6) {
    ClipEffect e = ClipEffect::make(ClipEffect::Kind::vignette);
    VignetteSettings v;
    v.amount = std::round(std::clamp(-45 * vignette, 8.0, 45.0));
    v.radius = 65;
    v.softness = 60;
    e.vignette = v;
    out.append(e);
  }
  return out;
}

QJsonObject TextureRead::toJson() const {
  return {{"grain", grain},
          {"grainShadows", grainShadows},
          {"grainMidtones", grainMidtones},
          {"grainHighlights", grainHighlights},
          {"grainSize", grainSize},
          {"bloom", bloom},
          {"bloomWarmth", bloomWarmth},
          {"vignette", vignette},
          {"vignetteConsistency", vignetteConsistency},
          {"letterbox", letterbox},
          {"pillarbox", pillarbox},
          {"pictureAspect", pictureAspect},
          {"read", read}};
}

TextureRead TextureRead::fromJson(const JsonReader& reader) {
  TextureRead t;
  t.grain = reader.requireDouble(QStringLiteral("grain"));
  t.grainShadows = reader.requireDouble(QStringLiteral("grainShadows"));
  t.grainMidtones = reader.requireDouble(QStringLiteral("grainMidtones"));
  t.grainHighlights = reader.requireDouble(QStringLiteral("grainHighlights"));
  t.grainSize = reader.requireDouble(QStringLiteral("grainSize"));
  t.bloom = reader.requireDouble(QStringLiteral("bloom"));
  t.bloomWarmth = reader.requireDouble(QStringLiteral("bloomWarmth"));
  t.vignette = reader.requireDouble(QStringLiteral("vignette"));
  t.vignetteConsistency = reader.requireDouble(QStringLiteral("vignetteConsistency"));
  t.letterbox = reader.requireDouble(QStringLiteral("letterbox"));
  t.pillarbox = reader.requireDouble(QStringLiteral("pillarbox"));
  t.pictureAspect = reader.requireDouble(QStringLiteral("pictureAspect"));
  t.read = reader.requireString(QStringLiteral("read"));
  return t;
}
