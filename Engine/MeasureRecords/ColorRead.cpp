#include "Engine/MeasureRecords/ColorRead.h"

#include "Platform/Json.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

using ColorMath::rounded;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

double smooth(double x) { return x * x * (3 - 2 * x); }

// The HSV hue, degrees 0…360, of (r, g, b) with chroma c > 0.
double hsvHue(double r, double g, double b, double v, double c) {
  double h;
  if (v == r)
    h = std::fmod((g - b) / c, 6.0);
  else if (v == g)
    h = (b - r) / c + 2;
  else
    h = (r - g) / c + 4;
  h *= 60;
  if (h < 0) h += 360;
  return h;
}

// Circular mean of angles given by their sine and cosine sums, degrees 0…360.
double meanAngle(double sinSum, double cosSum) {
  double h = std::atan2(sinSum, cosSum) * kDeg;
  if (h < 0) h += 360;
  return h;
}

// A number cut toward zero, as the read sentence writes it.
QString whole(double value) { return QString::number(static_cast<long long>(value)); }

}  // namespace

ColorRead::Zone ColorRead::zoneOf(double r, double g, double b) {
  ColorRead::Zone z;
  const double v = std::max({r, g, b});
  const double c = v - std::min({r, g, b});
  const double strength = c / 255 * 100;
  const double hue = c > 0.000001 ? hsvHue(r, g, b, v, c) : 0;
  z.name = strength < 1.5 ? QStringLiteral("neutral") : ColorRead::hueName(hue);
  z.hue = rounded(hue, 10);
  z.strength = rounded(strength, 10);
  z.chroma = {rounded(r, 10), rounded(g, 10), rounded(b, 10)};
  return z;
}

namespace {

QJsonArray doubles(const QList<double>& values) {
  QJsonArray out;
  for (double v : values) out.append(v);
  return out;
}

// A required list of numbers.
QList<double> requireDoubles(const JsonReader& reader, const QString& key) {
  if (!reader.has(key))
    throw JsonDecodeError(reader.pathOf(key), QStringLiteral("missing required key"));
  return reader.listOr<double>(key, jsonDouble);
}

}  // namespace

// Zone ---------------------------------------------------------------------

QJsonObject ColorRead::Zone::toJson() const {
  return {{"hue", hue}, {"strength", strength}, {"name", name}, {"chroma", doubles(chroma)}};
}

ColorRead::Zone ColorRead::Zone::fromJson(const JsonReader& reader) {
  Zone z;
  z.hue = reader.requireDouble(QStringLiteral("hue"));
  z.strength = reader.requireDouble(QStringLiteral("strength"));
  z.name = reader.requireString(QStringLiteral("name"));
  z.chroma = requireDoubles(reader, QStringLiteral("chroma"));
  return z;
}

QJsonObject ColorRead::Skin::toJson() const {
  return {{"coverage", coverage}, {"hue", hue},       {"saturation", saturation},
          {"ire", ire},           {"offset", offset}, {"read", read}};
}

ColorRead::Skin ColorRead::Skin::fromJson(const JsonReader& reader) {
  Skin s;
  s.coverage = reader.requireDouble(QStringLiteral("coverage"));
  s.hue = reader.requireDouble(QStringLiteral("hue"));
  s.saturation = reader.requireDouble(QStringLiteral("saturation"));
  s.ire = reader.requireDouble(QStringLiteral("ire"));
  s.offset = reader.requireDouble(QStringLiteral("offset"));
  s.read = reader.requireString(QStringLiteral("read"));
  return s;
}

QJsonObject ColorRead::Family::toJson() const {
  return {{"hue", hue}, {"saturation", saturation}, {"coverage", coverage}};
}

ColorRead::Family ColorRead::Family::fromJson(const JsonReader& reader) {
  Family f;
  f.hue = reader.requireDouble(QStringLiteral("hue"));
  f.saturation = reader.requireDouble(QStringLiteral("saturation"));
  f.coverage = reader.requireDouble(QStringLiteral("coverage"));
  return f;
}

QJsonObject ColorRead::toJson() const {
  QJsonObject o{{"ire", ire},
                {"median", median},
                {"blackPoint", blackPoint},
                {"whitePoint", whitePoint},
                {"range", range},
                {"saturation", saturation},
                {"warmth", warmth},
                {"greenMagenta", greenMagenta},
                {"clippedHighPct", clippedHighPct},
                {"clippedLowPct", clippedLowPct},
                {"shadows", shadows.toJson()},
                {"midtones", midtones.toJson()},
                {"highlights", highlights.toJson()},
                {"hues", QJsonArray::fromStringList(hues)},
                {"hueHistogram", doubles(hueHistogram)},
                {"percentiles", doubles(percentiles)},
                {"read", read}};
  if (clippedWhitePct) o.insert(QStringLiteral("clippedWhitePct"), *clippedWhitePct);
  if (skin) o.insert(QStringLiteral("skin"), skin->toJson());
  if (greens) o.insert(QStringLiteral("greens"), greens->toJson());
  if (blues) o.insert(QStringLiteral("blues"), blues->toJson());
  return o;
}

ColorRead ColorRead::fromJson(const JsonReader& reader) {
  ColorRead r;
  r.ire = reader.requireDouble(QStringLiteral("ire"));
  r.median = reader.requireDouble(QStringLiteral("median"));
  r.blackPoint = reader.requireDouble(QStringLiteral("blackPoint"));
  r.whitePoint = reader.requireDouble(QStringLiteral("whitePoint"));
  r.range = reader.requireDouble(QStringLiteral("range"));
  r.saturation = reader.requireDouble(QStringLiteral("saturation"));
  r.warmth = reader.requireDouble(QStringLiteral("warmth"));
  r.greenMagenta = reader.requireDouble(QStringLiteral("greenMagenta"));
  r.clippedHighPct = reader.requireDouble(QStringLiteral("clippedHighPct"));
  r.clippedLowPct = reader.requireDouble(QStringLiteral("clippedLowPct"));
  r.clippedWhitePct = reader.optionalDouble(QStringLiteral("clippedWhitePct"));
  r.shadows = Zone::fromJson(reader.requireObject(QStringLiteral("shadows")));
  r.midtones = Zone::fromJson(reader.requireObject(QStringLiteral("midtones")));
  r.highlights = Zone::fromJson(reader.requireObject(QStringLiteral("highlights")));
  if (!reader.has(QStringLiteral("hues")))
    throw JsonDecodeError(reader.pathOf(u"hues"), QStringLiteral("missing required key"));
  const QList<QString> names = reader.listOr<QString>(QStringLiteral("hues"), jsonString);
  r.hues = QStringList(names.begin(), names.end());
  r.hueHistogram = requireDoubles(reader, QStringLiteral("hueHistogram"));
  r.percentiles = requireDoubles(reader, QStringLiteral("percentiles"));
  if (auto o = reader.optionalObject(QStringLiteral("skin"))) r.skin = Skin::fromJson(*o);
  if (auto o = reader.optionalObject(QStringLiteral("greens"))) r.greens = Family::fromJson(*o);
  if (auto o = reader.optionalObject(QStringLiteral("blues"))) r.blues = Family::fromJson(*o);
  r.read = reader.requireString(QStringLiteral("read"));
  return r;
}

// Names --------------------------------------------------------------------

QString ColorRead::hueName(double degrees) {
  static const std::array<const char*, 12> kNames = {
      "red",  "orange",    "yellow", "yellow-green", "green",   "spring green",
      "cyan", "teal-blue", "blue",   "violet",       "magenta", "rose"};
  // The band index: (angle + 15) mod 360, / 30, cut to a whole number.
  // A negative angle wraps to its positive equivalent first (-50 is 310).
  double shifted = std::fmod(degrees + 15.0, 360.0);
  if (!std::isfinite(shifted)) return QString::fromLatin1(kNames[0]);
  if (shifted < 0) shifted += 360.0;
  const auto k = static_cast<size_t>(shifted / 30.0) % kNames.size();
  return QString::fromLatin1(kNames[k]);
}

ColorRead ColorRead::empty() {
  ColorRead r;
  r.whitePoint = 100;
  r.read = QStringLiteral("Could not read the frame.");
  return r;
}

QSize ColorRead::samplingSize(QSize imageSize) {
  const int W = imageSize.width();
  const int H = imageSize.height();
  const double scale = std::min(320.0 / std::max(W, 1), 1.0);
  return QSize(std::max(8, int(W * scale)), std::max(8, int(H * scale)));
}

// Measure ------------------------------------------------------------------

namespace {

struct ZoneSum {
  double r = 0, g = 0, b = 0, w = 0;
  void add(double u, double R, double G, double B, double Y) {
    r += u * (R - Y);
    g += u * (G - Y);
    b += u * (B - Y);
    w += u;
  }
  ColorRead::Zone zone() const {
    if (w <= 0) return {};
    return ColorRead::zoneOf(r / w, g / w, b / w);
  }
};

struct FamilySum {
  double n = 0, sin = 0, cos = 0, s = 0;
};

// The skin sentence for an offset from the skin line.
QString skinSentence(double offset) {
  const QString n = QString::number(std::llround(std::fabs(offset)));
  if (std::fabs(offset) <= 6) return QStringLiteral("Skin sits on the skin line — leave it.");
  if (offset > 6)
    return QStringLiteral("Skin drifts ") + n +
           QStringLiteral(
               "° toward yellow/green: pull tint toward magenta or warm the mids "
               "slightly toward red.");
  return QStringLiteral("Skin drifts ") + n +
         QStringLiteral("° toward red/magenta: ease tint toward green or cool the mids a touch.");
}

QImage drawn(const QImage& source, QSize size, Qt::TransformationMode mode) {
  QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return {};
  if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, mode);
  return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

}  // namespace

ColorRead ColorRead::measure(const QImage& source, std::optional<QRectF> region,
                             const QImage* matte) {
  if (source.isNull()) return empty();
  const QSize size = samplingSize(source.size());
  const int w = size.width();
  const int h = size.height();
  const QImage image = drawn(source, size, Qt::SmoothTransformation);
  if (image.isNull()) return empty();
  QImage matteImage;
  if (matte && !matte->isNull()) matteImage = drawn(*matte, size, Qt::FastTransformation);

  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (region) {
    x0 = std::clamp(int(region->left() * w), 0, w - 1);
    y0 = std::clamp(int(region->top() * h), 0, h - 1);
    x1 = std::max(x0 + 1, std::min(w, int(region->right() * w)));
    y1 = std::max(y0 + 1, std::min(h, int(region->bottom() * h)));
  }

  std::array<double, 256> histogram{};
  std::array<double, 12> hueBins{};
  // Per hue bin, the saturation-weighted sine and cosine of its hues: the
  // bin is named by where its pixels sit, not by its nominal middle.
  std::array<double, 12> binSin{}, binCos{};
  ZoneSum zShadows, zMids, zHighs;
  FamilySum greens, blues;
  double n = 0, sumR = 0, sumG = 0, sumB = 0, sumY = 0, sumS = 0, clipHigh = 0, clipLow = 0;
  double clipWhite = 0;
  double skinN = 0, skinSin = 0, skinCos = 0, skinY = 0, skinS = 0;

  for (int y = y0; y < y1; ++y) {
    const uchar* row = image.constScanLine(y);
    const uchar* mrow = matteImage.isNull() ? nullptr : matteImage.constScanLine(y);
    for (int x = x0; x < x1; ++x) {
      if (mrow && mrow[x * 4] < 128) continue;
      const double R = row[x * 4], G = row[x * 4 + 1], B = row[x * 4 + 2];
      const double Y = (0.7152 * G + 0.2126 * R) + 0.0722 * B;
      n += 1;
      sumR += R;
      sumG += G;
      sumB += B;
      sumY += Y;
      // One rounding to the nearest code value, clamped: pure white is
      // bin 255, not 254.
      histogram[std::clamp(int(std::lround(Y)), 0, 255)] += 1;

      const double V = std::max({R, G, B});
      const double m = std::min({R, G, B});
      const double C = V - m;
      const double s = V > 0 ? C / V : 0;
      sumS += s;
      if (V >= 253) clipHigh += 1;
      if (V >= 253 && s < kWhiteSaturation) clipWhite += 1;
      if (V <= 2) clipLow += 1;

      const double t = Y / 255;
      const double a = std::clamp(1 - 2 * t, 0.0, 1.0);
      const double b = std::clamp(2 * t - 1, 0.0, 1.0);
      const double c = std::clamp(t / 0.06 + 0.3, 0.0, 1.0);
      const double d = std::clamp((1 - t) / 0.06 + 0.3, 0.0, 1.0);
      const double ws = smooth(a) * smooth(c);
      const double wh = smooth(b) * smooth(d);
      const double wm = std::max(0.0, 1 - ws - wh);
      const double q = 1 / (1 + (s / 0.16) * (s / 0.16));
      if (ws > 0.01) zShadows.add(ws * q, R, G, B, Y);
      if (wm > 0.01) zMids.add(wm * q, R, G, B, Y);
      if (wh > 0.01) zHighs.add(wh * q, R, G, B, Y);

      if (C > 8) {
        const double H = hsvHue(R, G, B, V, C);
        const double sinH = std::sin(H / kDeg);
        const double cosH = std::cos(H / kDeg);
        const int bin = int(H / 30) % 12;
        hueBins[bin] += s;
        binSin[bin] += s * sinH;
        binCos[bin] += s * cosH;
        if (V >= 50 && V <= 245 && H >= 6 && H <= 46 && s >= 0.15 && s <= 0.75) {
          skinN += 1;
          skinSin += sinH;
          skinCos += cosH;
          skinY += Y;
          skinS += s;
        }
        if (V >= 30 && V <= 245 && s >= 0.12) {
          FamilySum* f = (H >= 65 && H < 175) ? &greens : (H >= 185 && H < 265) ? &blues : nullptr;
          if (f) {
            f->n += 1;
            f->sin += sinH;
            f->cos += cosH;
            f->s += s;
          }
        }
      }
    }
  }
  if (n == 0) return empty();

  const auto pct = [&](double q) {
    double running = 0;
    for (int j = 0; j < 256; ++j) {
      running += histogram[j];
      if (running >= q * n) return j / 255.0 * 100;
    }
    return 100.0;
  };

  ColorRead r;
  r.ire = rounded(sumY / n / 255 * 100, 10);
  r.median = rounded(pct(0.5), 10);
  r.blackPoint = rounded(pct(0.01), 10);
  r.whitePoint = rounded(pct(0.99), 10);
  r.range = rounded(pct(0.9) - pct(0.1), 10);
  r.saturation = rounded(sumS / n * 100, 10);
  r.warmth = rounded(sumR / n - sumB / n, 10);
  r.greenMagenta = rounded(sumG / n - (sumR / n + sumB / n) / 2, 10);
  r.clippedHighPct = rounded(clipHigh / n * 100, 10);
  r.clippedWhitePct = rounded(clipWhite / n * 100, 10);
  r.clippedLowPct = rounded(clipLow / n * 100, 10);
  for (double q : {0.02, 0.1, 0.25, 0.5, 0.75, 0.9, 0.98})
    r.percentiles.append(rounded(pct(q), 10));

  const double hueTotal = std::accumulate(hueBins.begin(), hueBins.end(), 0.0);
  for (double v : hueBins) r.hueHistogram.append(hueTotal > 0 ? rounded(v / hueTotal, 1000) : 0.0);

  r.shadows = zShadows.zone();
  r.midtones = zMids.zone();
  r.highlights = zHighs.zone();

  if (hueTotal > 0) {
    std::array<int, 12> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return hueBins[x] > hueBins[y]; });
    for (int i = 0; i < 3; ++i) {
      const int k = order[i];
      if (hueBins[k] / hueTotal <= 0.08) continue;
      const double centre =
          (binSin[k] != 0 || binCos[k] != 0) ? meanAngle(binSin[k], binCos[k]) : 30.0 * k + 15;
      const QString name = hueName(centre);
      if (!r.hues.contains(name)) r.hues.append(name);
    }
  }

  const double skinShare = skinN / n * 100;
  if (skinShare >= 1.5) {
    const double hue = meanAngle(skinSin, skinCos);
    const double offset = hue - 25;
    r.skin = Skin{rounded(skinShare, 10),
                  rounded(hue, 10),
                  rounded(skinS / skinN * 100, 10),
                  rounded(skinY / skinN / 255 * 100, 10),
                  rounded(offset, 10),
                  skinSentence(offset)};
  }
  const auto family = [&](const FamilySum& f) -> std::optional<Family> {
    const double share = f.n / n;
    if (share < 0.02) return std::nullopt;
    return Family{rounded(meanAngle(f.sin / f.n, f.cos / f.n), 10), rounded(f.s / f.n * 100, 10),
                  rounded(share * 100, 10)};
  };
  r.greens = family(greens);
  r.blues = family(blues);
  r.read = r.words();
  return r;
}

// Words --------------------------------------------------------------------

QString ColorRead::words() const {
  QStringList parts;
  if (median < 22)
    parts << QStringLiteral("Low key: median ") + whole(median) + QStringLiteral(" IRE");
  else if (median > 55)
    parts << QStringLiteral("High key: median ") + whole(median) + QStringLiteral(" IRE");
  else
    parts << QStringLiteral("Median ") + whole(median) + QStringLiteral(" IRE");

  const double white = clippedWhitePct.value_or(clippedHighPct);
  // A frame clipped white all over has no blacks to speak of.
  const bool allWhite = white >= 99;
  if (blackPoint >= 6 && !allWhite)
    parts << QStringLiteral("lifted blacks at ") + whole(blackPoint);
  else if (clippedLowPct > 3)
    parts << whole(clippedLowPct) + QStringLiteral("% crushed to black");
  else if (!allWhite)
    parts << QStringLiteral("blacks at ") + whole(blackPoint);

  if (whitePoint <= 88)
    parts << QStringLiteral("highlights held to ") + whole(whitePoint);
  else if (white > 3)
    parts << whole(white) + QStringLiteral("% clipped white");
  else if (clippedHighPct > 3)
    parts << whole(clippedHighPct) + QStringLiteral("% clipped in a channel");

  if (range < 35)
    parts << QStringLiteral("flat range (") + whole(range) + QStringLiteral(")");
  else if (range > 65)
    parts << QStringLiteral("punchy range (") + whole(range) + QStringLiteral(")");
  else
    parts << QStringLiteral("range ") + whole(range);

  if (warmth > 18)
    parts << QStringLiteral("warm (+") + whole(warmth) + QStringLiteral(")");
  else if (warmth < -12)
    parts << QStringLiteral("cool (") + whole(warmth) + QStringLiteral(")");
  else
    parts << QStringLiteral("balanced");

  if (greenMagenta > 8)
    parts << QStringLiteral("green cast");
  else if (greenMagenta < -10)
    parts << QStringLiteral("magenta cast");

  if (saturation < 18)
    parts << QStringLiteral("muted (sat ") + whole(saturation) + QStringLiteral(")");
  else if (saturation > 40)
    parts << QStringLiteral("saturated (sat ") + whole(saturation) + QStringLiteral(")");
  else
    parts << QStringLiteral("sat ") + whole(saturation);

  if (shadows.strength >= 2.5 || highlights.strength >= 2.5)
    parts << QStringLiteral("split tone: ") + shadows.name + QStringLiteral(" shadows / ") +
                 highlights.name + QStringLiteral(" highlights");
  else if (midtones.strength >= 2.5)
    parts << midtones.name + QStringLiteral(" cast through the mids");

  if (!hues.isEmpty()) parts << QStringLiteral("built from ") + hues.join(QStringLiteral(", "));

  if (greens && greens->coverage >= 3) {
    if (greens->hue - 108 < -18)
      parts << QStringLiteral("greens pulled toward olive/yellow (") + whole(greens->hue) +
                   QStringLiteral("°") +
                   (greens->saturation < 22 ? QStringLiteral(", muted") : QString()) +
                   QStringLiteral(")");
    else if (greens->hue - 108 > 22)
      parts << QStringLiteral("greens pushed toward teal (") + whole(greens->hue) +
                   QStringLiteral("°)");
    else if (greens->saturation < 20)
      parts << QStringLiteral("greens muted (sat ") + whole(greens->saturation) +
                   QStringLiteral(")");
  }
  if (blues && blues->coverage >= 3) {
    if (blues->hue < 200)
      parts << QStringLiteral("blues pulled toward cyan/teal (") + whole(blues->hue) +
                   QStringLiteral("°)");
    else if (blues->hue > 235)
      parts << QStringLiteral("blues pushed toward violet (") + whole(blues->hue) +
                   QStringLiteral("°)");
  }

  QString sentence = parts.join(QStringLiteral("; ")) + QLatin1Char('.');
  if (skin) sentence += QLatin1Char(' ') + skin->read;
  return sentence;
}
