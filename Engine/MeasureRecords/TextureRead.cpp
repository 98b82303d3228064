#include "Engine/MeasureRecords/TextureRead.h"

#include "Engine/MeasureRecords/ColorRead.h"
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

// The luma of every pixel, Rec. 709 weights over code values.
struct LumaPlane {
  int W = 0;
  int H = 0;
  std::vector<float> Y;
  float at(int x, int y) const { return Y[size_t(y) * W + x]; }
};

LumaPlane lumaOf(const QImage& image) {
  LumaPlane plane{image.width(), image.height(), {}};
  const int W = plane.W;
  plane.Y.resize(size_t(W) * plane.H);
  for (int y = 0; y < plane.H; ++y) {
    const uchar* row = image.constScanLine(y);
    float* out = &plane.Y[size_t(y) * W];
    for (int x = 0; x < W; ++x)
      out[x] = 0.2126f * row[x * 4] + 0.7152f * row[x * 4 + 1] + 0.0722f * row[x * 4 + 2];
  }
  return plane;
}

// Bar thickness at each edge, pixels.
struct Bars {
  int top = 0, bottom = 0, left = 0, right = 0;
};

// Runs of dark rows (mean luma below 5, none above 14) from each edge, up to
// a third of the picture; a pair of bars that differ too much is no pair.
Bars findBars(const LumaPlane& p) {
  const int W = p.W;
  const int H = p.H;
  const auto darkRow = [&](int y) {
    double sum = 0;
    float top = 0;
    for (int x = 0; x < W; ++x) {
      sum += p.at(x, y);
      top = std::max(top, p.at(x, y));
    }
    return sum / W < 5 && top < 14;
  };
  const auto darkColumn = [&](int x) {
    double sum = 0;
    float top = 0;
    for (int y = 0; y < H; ++y) {
      sum += p.at(x, y);
      top = std::max(top, p.at(x, y));
    }
    return sum / H < 5 && top < 14;
  };
  const int rowCap = std::max(1, H / 3);
  const int colCap = std::max(1, W / 3);
  Bars b;
  while (b.top < rowCap && darkRow(b.top)) ++b.top;
  while (b.bottom < rowCap && darkRow(H - 1 - b.bottom)) ++b.bottom;
  while (b.left < colCap && darkColumn(b.left)) ++b.left;
  while (b.right < colCap && darkColumn(W - 1 - b.right)) ++b.right;
  const auto lopsided = [](int a, int c, int extent) {
    const int d = std::abs(a - c);
    return extent > 159 ? d > extent / 40 : d >= 5;
  };
  if (lopsided(b.top, b.bottom, H)) b.top = b.bottom = 0;
  if (lopsided(b.left, b.right, W)) b.left = b.right = 0;
  return b;
}

// The picture inside the bars, 2 pixels in: [x0, x1) × [y0, y1).
struct Inner {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// A 5 × 5 box mean of `in` into `out`, valid on the inner rectangle inset by
// `inset` (which reads `in` 2 further out).
void boxMean(const std::vector<float>& in, std::vector<float>& out, int W, const Inner& r,
             int inset) {
  std::vector<float> tmp(in.size());
  const int ax = r.x0 + inset, bx = r.x1 - inset, ay = r.y0 + inset, by = r.y1 - inset;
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
}

// Fine detail in the flat 16 × 16 blocks, per tonal zone (shadows,
// midtones, highlights), and its coarseness over 2 × 2 cells.
struct GrainSums {
  double zoneVar[3] = {0, 0, 0};
  int zoneCount[3] = {0, 0, 0};
  double coarse = 0;
  int flatBlocks = 0;
};

GrainSums sumGrain(const LumaPlane& p, const Inner& r) {
  const int W = p.W;
  const std::vector<float>& Y = p.Y;
  // D: Y's box mean; E: D's, each valid 2 further inside.
  std::vector<float> D(Y.size()), E(Y.size());
  boxMean(Y, D, W, r, 2);
  boxMean(D, E, W, r, 4);
  GrainSums g;
  for (int by = r.y0 + 4; by + 16 < r.y1 - 4; by += 16)
    for (int bx = r.x0 + 4; bx + 16 < r.x1 - 4; bx += 16) {
      float lo = 255, hi = 0;
      double sq = 0, e = 0, e2 = 0;
      for (int y = by; y < by + 16; ++y)
        for (int x = bx; x < bx + 16; ++x) {
          const size_t i = size_t(y) * W + x;
          lo = std::min(lo, Y[i]);
          hi = std::max(hi, Y[i]);
          const double d = Y[i] - D[i];
          sq += d * d;
          e += E[i];
          e2 += double(E[i]) * E[i];
        }
      e /= 256;
      e2 /= 256;
      const double sd = std::sqrt(std::max(0.0, e2 - e * e));
      if (!(sd < 3 && lo > 6 && hi < 248)) continue;
      const int zone = e < 64 ? 0 : e < 170 ? 1 : 2;
      g.zoneVar[zone] += sq / 256 * 1.0416666666666667;
      g.zoneCount[zone] += 1;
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
      g.coarse += cells / 64;
      g.flatBlocks += 1;
    }
  return g;
}

// The grain fields of `t` from the sums; `scale` takes the picture's rows
// to 1080.
void readGrain(const GrainSums& g, double scale, TextureRead& t) {
  const int total = g.zoneCount[0] + g.zoneCount[1] + g.zoneCount[2];
  const double V = g.zoneVar[0] + g.zoneVar[1] + g.zoneVar[2];
  const double grain = total > 0 ? std::sqrt(V / total) * scale : 0;
  const auto zoneGrain = [&](int z) {
    return g.zoneCount[z] > 0 ? std::sqrt(g.zoneVar[z] / g.zoneCount[z]) * scale : 0.0;
  };
  double grainSize = 1;
  if (total > 0) {
    const double m = std::sqrt((V / total) / (25.0 / 24));
    if (m > 0.3) {
      const double ratio = std::sqrt(g.coarse / g.flatBlocks) / m / 0.46;
      if (ratio >= 1) grainSize = std::min(ratio, 3.0);
    }
  }
  t.grain = total < 3 ? -1 : tidy(grain, 100);
  t.grainShadows = tidy(zoneGrain(0), 100);
  t.grainMidtones = tidy(zoneGrain(1), 100);
  t.grainHighlights = tidy(zoneGrain(2), 100);
  t.grainSize = tidy(grainSize, 100);
}

// The inner picture at half resolution (2 × 2 cells): mean luma, warmth
// (red − blue of the cell's first pixel) and clipped highlights.
struct HalfGrid {
  int Wh = 0, Hh = 0;
  std::vector<float> L;
  std::vector<int> warmthOf;
  std::vector<uint8_t> hot;
  int hotCount = 0;
};

HalfGrid halfGrid(const QImage& image, const LumaPlane& p, const Inner& in) {
  HalfGrid g;
  g.Wh = (in.x1 - in.x0) / 2;
  g.Hh = (in.y1 - in.y0) / 2;
  g.L.resize(size_t(g.Wh) * g.Hh);
  g.warmthOf.resize(g.L.size());
  g.hot.resize(g.L.size());
  for (int r = 0; r < g.Hh; ++r) {
    const int py = in.y0 + 2 * r;
    const uchar* row = image.constScanLine(py);
    for (int c = 0; c < g.Wh; ++c) {
      const int px = in.x0 + 2 * c;
      const size_t i = size_t(r) * g.Wh + c;
      g.L[i] = (p.at(px, py) + p.at(px + 1, py) + p.at(px, py + 1) + p.at(px + 1, py + 1)) / 4;
      g.warmthOf[i] = int(row[px * 4]) - int(row[px * 4 + 2]);
      g.hot[i] = g.L[i] > 232;
      g.hotCount += g.hot[i];
    }
  }
  return g;
}

// Bloom around clipped highlights: the ring just outside them against a
// ring further out, in luma (IRE) and warmth; both 0 without a fair share
// of highlights or enough cells in either ring.
void readBloom(const HalfGrid& g, TextureRead& t) {
  double bloom = 0, bloomWarmth = 0;
  const double f = double(g.hotCount) / g.L.size();
  if (f > 0.001 && f < 0.2) {
    const double O = g.Hh / 540.0;
    const int r1 = std::max(1, int(2 * O)), r2 = std::max(2, int(7 * O));
    const int r3 = std::max(3, int(14 * O)), r4 = std::max(4, int(26 * O));
    const auto d1 = dilate(g.hot, g.Wh, g.Hh, r1), d2 = dilate(g.hot, g.Wh, g.Hh, r2);
    const auto d3 = dilate(g.hot, g.Wh, g.Hh, r3), d4 = dilate(g.hot, g.Wh, g.Hh, r4);
    double nearL = 0, nearW = 0, farL = 0, farW = 0;
    int nearN = 0, farN = 0;
    for (size_t i = 0; i < g.L.size(); ++i) {
      if (d2[i] && !d1[i]) {
        nearL += g.L[i];
        nearW += g.warmthOf[i];
        ++nearN;
      } else if (d4[i] && !d3[i]) {
        farL += g.L[i];
        farW += g.warmthOf[i];
        ++farN;
      }
    }
    if (nearN > 50 && farN > 50) {
      bloom = (nearL / nearN - farL / farN) / 255 * 100;
      bloomWarmth = nearW / nearN - farW / farN;
    }
  }
  t.bloom = tidy(bloom, 100);
  t.bloomWarmth = tidy(bloomWarmth, 100);
}

// Corners against the mid ring, in stops of log2(luma + 6).
void readVignette(const HalfGrid& g, TextureRead& t) {
  double corner = 0, ring = 0;
  int cornerN = 0, ringN = 0;
  const double half = 0.5 * std::sqrt(double(g.Wh) * g.Wh + double(g.Hh) * g.Hh);
  for (int r = 0; r < g.Hh; ++r)
    for (int c = 0; c < g.Wh; ++c) {
      const double rho = std::hypot(c - g.Wh * 0.5, r - g.Hh * 0.5) / half;
      const double level = std::log2(g.L[size_t(r) * g.Wh + c] + 6.0);
      if (rho > 0.86) {
        corner += level;
        ++cornerN;
      } else if (rho > 0.42 && rho < 0.6) {
        ring += level;
        ++ringN;
      }
    }
  const double vignette = cornerN > 0 && ringN > 0 ? corner / cornerN - ring / ringN : 0;
  t.vignette = tidy(vignette, 100);
  t.vignetteConsistency = vignette < -0.25 ? 1 : 0;
}

}  // namespace

std::optional<TextureRead> TextureRead::measure(const QImage& source) {
  if (source.isNull() || source.width() < 64 || source.height() < 64) return std::nullopt;
  const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return std::nullopt;
  const LumaPlane plane = lumaOf(image);
  const Bars bars = findBars(plane);
  const Inner inner{bars.left + 2, plane.W - bars.right - 2, bars.top + 2,
                    plane.H - bars.bottom - 2};
  if (inner.x1 - inner.x0 < 33 || inner.y1 - inner.y0 < 33) return std::nullopt;

  TextureRead t;
  readGrain(sumGrain(plane, inner), std::sqrt(1080.0 / (plane.H - bars.top - bars.bottom)), t);
  const HalfGrid grid = halfGrid(image, plane, inner);
  readBloom(grid, t);
  readVignette(grid, t);
  t.letterbox = tidy(double(std::min(bars.top, bars.bottom)) / plane.H, 1000);
  t.pillarbox = tidy(double(std::min(bars.left, bars.right)) / plane.W, 1000);
  t.pictureAspect = tidy(double(inner.x1 - inner.x0) / (inner.y1 - inner.y0), 100);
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
