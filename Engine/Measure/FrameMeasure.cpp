#include "Engine/Measure/Measure.h"

#include "Engine/Sound/Decimals.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Measure {

namespace {

FrameMeasurement failure(double atSeconds, const QString& note) {
  FrameMeasurement m;
  m.timeSeconds = std::isfinite(atSeconds) ? atSeconds : 0;
  m.note = note;
  return m;
}

double r1(double v) { return Decimals::roundFinite(v, 1); }
QString text1(double v) { return Decimals::shortest(r1(v)); }

QString exposureNote(double ire, double high, double low) {
  if (high > 5)
    return text1(high) + QStringLiteral(
                             "% of the frame is clipped white — there is no detail left there to "
                             "recover; pulling it down only reveals compression blocks.");
  if (low > 5)
    return text1(low) + QStringLiteral(
                            "% is crushed to black. Lift the shadows a little; pure black reads as "
                            "digital.");
  if (ire > 65)
    return QStringLiteral("Bright at ") + text1(ire) +
           QStringLiteral(" IRE. Interiors usually sit 35-45, bright exteriors 45-55.");
  if (ire < 20)
    return QStringLiteral("Dark at ") + text1(ire) + QStringLiteral(" IRE — under a moody 25-35.");
  return text1(ire) +
         QStringLiteral(" IRE. Interiors sit 35-45, bright exteriors 45-55, moody 25-35.");
}

// A region edge in pixels: the fraction times the size, cut toward zero.
qint64 edge(double fraction, int size) {
  const double v = std::trunc(fraction * size);
  return qint64(std::clamp(v, -1e15, 1e15));
}

}  // namespace

FrameMeasurement frame(const QImage& picture, double atSeconds,
                       const std::optional<QRectF>& region) {
  if (region && !(std::isfinite(region->x()) && std::isfinite(region->y()) &&
                  std::isfinite(region->width()) && std::isfinite(region->height()) &&
                  std::isfinite(region->x() + region->width()) &&
                  std::isfinite(region->y() + region->height())))
    return failure(atSeconds, QStringLiteral("The region must be given as finite numbers."));
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
    return failure(atSeconds, QStringLiteral("Could not read the frame."));
  // R, G, B, A bytes with premultiplied alpha, so transparent parts read
  // as black. No copy when the picture is already in that form.
  const QImage rgba = picture.format() == QImage::Format_RGBA8888_Premultiplied
                          ? picture
                          : picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (rgba.isNull()) return failure(atSeconds, QStringLiteral("Could not read the frame."));
  const int w = rgba.width();
  const int h = rgba.height();

  qint64 x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (region) {
    x0 = std::clamp<qint64>(edge(region->x(), w), 0, w - 1);
    y0 = std::clamp<qint64>(edge(region->y(), h), 0, h - 1);
    x1 = std::max(std::min<qint64>(edge(region->x() + region->width(), w), w), x0 + 1);
    y1 = std::max(std::min<qint64>(edge(region->y() + region->height(), h), h), y0 + 1);
  }

  double sums[4] = {0, 0, 0, 0};  // luma, R, G, B
  std::array<std::array<qint64, 16>, 4> bins{};
  double saturation = 0;
  qint64 high = 0, low = 0, count = 0;
  for (qint64 y = y0; y < y1; ++y) {
    const uchar* row = rgba.constScanLine(int(y));
    for (qint64 x = x0; x < x1; ++x) {
      const uchar* px = row + x * 4;
      const int r = px[0], g = px[1], b = px[2];
      const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      sums[0] += luma;
      sums[1] += r;
      sums[2] += g;
      sums[3] += b;
      ++bins[0][std::min(15, int(luma * 0.0625))];
      ++bins[1][r >> 4];
      ++bins[2][g >> 4];
      ++bins[3][b >> 4];
      const int mx = std::max({r, g, b});
      if (mx > 0) saturation += double(mx - std::min({r, g, b})) / mx;
      if (mx >= 253) ++high;
      if (mx <= 2) ++low;
      ++count;
    }
  }
  if (count == 0) return failure(atSeconds, QStringLiteral("Empty region."));

  const double n = double(count);
  const double meanLuma = sums[0] / n;
  const double ire = meanLuma / 255 * 100;
  const double highPct = double(high) / n * 100;
  const double lowPct = double(low) / n * 100;
  auto pct = [&](int channel) {
    QList<double> out;
    out.reserve(16);
    for (qint64 c : bins[size_t(channel)]) out.append(r1(double(c) / n * 100));
    return out;
  };

  FrameMeasurement m;
  m.timeSeconds = r1(atSeconds);
  m.ire = r1(ire);
  m.meanLuma = r1(meanLuma);
  m.meanRed = r1(sums[1] / n);
  m.meanGreen = r1(sums[2] / n);
  m.meanBlue = r1(sums[3] / n);
  m.saturation = r1(saturation / n * 100);
  m.clippedHighPct = r1(highPct);
  m.clippedLowPct = r1(lowPct);
  m.histogram = {pct(0), pct(1), pct(2), pct(3)};
  m.note = exposureNote(ire, highPct, lowPct);
  return m;
}

}  // namespace Measure
