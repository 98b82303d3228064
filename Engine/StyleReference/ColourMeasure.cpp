#include "Engine/StyleReference/ColourMeasure.h"

#include "Engine/Sound/Decimals.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace StyleReference {

namespace {

constexpr int kBins = 16;
constexpr double kEdgeShare = 0.01;
constexpr double kDarkPixel = 0.08;
constexpr double kGreyPixel = 0.12;
constexpr double kDominantHue = 0.08;
constexpr int kMostHues = 3;
constexpr double kDeliberateOpposition = 0.35;
constexpr double kDeliberateColourful = 0.12;

using Bins = std::array<double, kBins>;

// Adds the first 16 bins of `histogram` into `sum` (a failed frame's empty
// histogram adds nothing).
void addBins(Bins& sum, const QList<double>& histogram) {
  const qsizetype n = std::min<qsizetype>(kBins, histogram.size());
  for (qsizetype k = 0; k < n; ++k) sum[size_t(k)] += histogram[k];
}

// The bin where the cumulative share reaches 1 %, walking from the dark end
// (`fromLow`) or the bright end, as IRE; `never` when it is not reached.
double edge(const Bins& shares, bool fromLow, double never) {
  double cumulative = 0;
  for (int i = 0; i < kBins; ++i) {
    const int k = fromLow ? i : kBins - 1 - i;
    cumulative += shares[size_t(k)];
    if (cumulative >= kEdgeShare) return double(k) / 15.0 * 100.0;
  }
  return never;
}

// The fullest bin of [first, last] (the lower on ties) as a code value.
int bandValue(const Bins& sums, int first, int last) {
  int best = first;
  for (int k = first + 1; k <= last; ++k)
    if (sums[size_t(k)] > sums[size_t(best)]) best = k;
  return std::min(best * 17, 255);
}

QString hex(const Bins& red, const Bins& green, const Bins& blue, int first, int last) {
  return QString::asprintf("#%02X%02X%02X", bandValue(red, first, last),
                           bandValue(green, first, last), bandValue(blue, first, last));
}

// Pixels whose first three bytes are red, green and blue in that order:
// 8-bit RGBA or RGB layouts pass as they are, every other format (ARGB32
// among them, whose bytes are blue, green, red on little-endian machines)
// is converted to RGBA8888 first.
QImage rgbFirst(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGB888:
      return image;
    default:
      return image.convertToFormat(QImage::Format_RGBA8888);
  }
}

struct HueScan {
  QList<double> histogram = QList<double>(12, 0.0);
  qint64 lit = 0;
  qint64 colourful = 0;
};

// Every step-th pixel of every step-th row; false when the picture has no
// readable pixels.
bool scan(const QImage& source, HueScan& out) {
  if (source.isNull() || source.width() <= 0 || source.height() <= 0) return false;
  const QImage image = rgbFirst(source);
  if (image.isNull() || image.depth() < 24) return false;
  const int bytesPerPixel = image.depth() / 8;
  const int shorter = std::min(image.width(), image.height());
  const int step = shorter < 64 ? 1 : shorter / 64;
  for (int y = 0; y < image.height(); y += step) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); x += step) {
      const uchar* p = row + qsizetype(x) * bytesPerPixel;
      const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
      const double brightest = std::max({r, g, b});
      if (brightest <= kDarkPixel) continue;
      ++out.lit;
      const double chroma = brightest - std::min({r, g, b});
      if (chroma <= kGreyPixel) continue;
      ++out.colourful;
      double sector;
      if (r == brightest)
        sector = (g - b) / chroma;
      else if (g == brightest)
        sector = (b - r) / chroma + 2;
      else
        sector = (r - g) / chroma + 4;
      double hue = std::fmod(sector * 60.0, 360.0);
      if (hue < 0) hue += 360.0;
      const int bin = int(std::floor(hue / 30.0)) % 12;
      out.histogram[bin] += chroma;
    }
  }
  return true;
}

}  // namespace

Colour colour(const QList<Measure::FrameMeasurement>& frames, const QList<TimedImage>& timed) {
  Colour out;
  out.consistency = 1;
  out.tone = tone({});
  out.colourContrast = colourContrast({});
  if (frames.isEmpty()) return out;

  const double n = double(frames.size());
  double ire = 0, saturation = 0, warmth = 0, high = 0, low = 0;
  for (const Measure::FrameMeasurement& f : frames) {
    ire += f.ire;
    saturation += f.saturation;
    warmth += f.meanRed - f.meanBlue;
    high += f.clippedHighPct;
    low += f.clippedLowPct;
  }
  const double meanIre = ire / n;
  double squares = 0;
  for (const Measure::FrameMeasurement& f : frames)
    squares += (f.ire - meanIre) * (f.ire - meanIre);
  const double deviation = std::sqrt(squares / n);

  out.meanIRE = Decimals::round(meanIre, 3);
  out.meanSaturation = Decimals::round(saturation / n, 3);
  out.warmth = Decimals::round(warmth / n, 3);
  out.contrast = Decimals::round(deviation, 3);
  out.clippedHighPct = Decimals::round(high / n, 3);
  out.clippedLowPct = Decimals::round(low / n, 3);
  out.consistency = Decimals::round(std::max(0.0, 1.0 - deviation / 40.0), 3);
  out.tone = tone(frames);
  out.palette = palette(frames);

  QList<QImage> images;
  images.reserve(timed.size());
  for (const TimedImage& t : timed) images.append(t.image);
  out.colourContrast = colourContrast(images);

  QList<Look> found = looks(timed);
  if (!found.isEmpty()) {
    out.read = found.first().read;
    out.texture = found.first().texture;
    out.looks = std::move(found);
  }
  return out;
}

Colour colour(const QList<Measure::FrameMeasurement>& frames, const QList<QImage>& images) {
  QList<TimedImage> timed;
  timed.reserve(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) timed.append({double(i), images[i]});
  return colour(frames, timed);
}

Tone tone(const QList<Measure::FrameMeasurement>& frames) {
  Tone out;
  if (frames.isEmpty()) return out;
  Bins sums{};
  for (const Measure::FrameMeasurement& f : frames) addBins(sums, f.histogram.luma);
  double total = 0;
  for (double s : sums) total += s;
  total = std::max(total, 0.0001);
  Bins shares{};
  for (int k = 0; k < kBins; ++k) shares[size_t(k)] = sums[size_t(k)] / total;

  const double shadows = shares[0] + shares[1] + shares[2];
  const double highlights = shares[13] + shares[14] + shares[15];
  out.shadows = Decimals::round(shadows, 5);
  out.highlights = Decimals::round(highlights, 5);
  out.midtones = Decimals::round(std::max(0.0, 1.0 - shadows - highlights), 5);
  out.blackPoint = Decimals::round(edge(shares, true, 0), 3);
  out.whitePoint = Decimals::round(edge(shares, false, 100), 3);
  double key = 0;
  for (int k = 0; k < kBins; ++k) key += double(k) / 15.0 * shares[size_t(k)];
  out.keyBalance = Decimals::round((key - 0.5) * 200.0, 3);
  return out;
}

QStringList palette(const QList<Measure::FrameMeasurement>& frames) {
  if (frames.isEmpty()) return {};
  Bins red{}, green{}, blue{};
  for (const Measure::FrameMeasurement& f : frames) {
    addBins(red, f.histogram.red);
    addBins(green, f.histogram.green);
    addBins(blue, f.histogram.blue);
  }
  return {hex(red, green, blue, 0, 4), hex(red, green, blue, 5, 10), hex(red, green, blue, 11, 15)};
}

ColourContrast colourContrast(const QList<QImage>& images) {
  QList<double> total(12, 0.0);
  QList<double> oppositions;
  qint64 lit = 0, colourful = 0;
  for (const QImage& image : images) {
    HueScan one;
    if (!scan(image, one)) continue;
    for (int k = 0; k < 12; ++k) total[k] += one.histogram[k];
    oppositions.append(opposition(one.histogram));
    lit += one.lit;
    colourful += one.colourful;
  }
  ColourContrast out;
  if (lit == 0) return out;

  double meanOpposition = 0;
  for (double o : oppositions) meanOpposition += o;
  if (!oppositions.isEmpty()) meanOpposition /= double(oppositions.size());

  double weight = 0;
  for (double w : total) weight += w;
  QList<int> order(12);
  for (int k = 0; k < 12; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return total[a] > total[b]; });
  for (int k : order) {
    if (out.hues.size() >= kMostHues || !(total[k] > kDominantHue * weight)) break;
    out.hues.append(nameForHueBin(k));
  }
  const double colourfulShare = double(colourful) / double(lit);
  out.opposition = Decimals::round(meanOpposition, 5);
  out.chromaticity = Decimals::round(colourfulShare, 5);
  out.isDeliberate =
      meanOpposition >= kDeliberateOpposition && colourfulShare > kDeliberateColourful;
  return out;
}

double opposition(const QList<double>& hueHistogram) {
  const qsizetype n = hueHistogram.size();
  if (n == 0) return 0;
  double total = 0;
  qsizetype peak = 0;
  for (qsizetype k = 0; k < n; ++k) {
    total += hueHistogram[k];
    if (hueHistogram[k] > hueHistogram[peak]) peak = k;
  }
  if (!(total > 0)) return 0;
  double opposite = 0;
  for (qsizetype k = peak + 4; k <= peak + 8; ++k) opposite += hueHistogram[k % n];
  return std::min(1.0, 2.0 * opposite / total);
}

QString nameForHueBin(int bin) {
  static const char* const names[12] = {"red",   "orange",       "yellow",  "yellow-green",
                                        "green", "spring green", "cyan",    "azure",
                                        "blue",  "violet",       "magenta", "rose"};
  const int k = ((bin % 12) + 12) % 12;
  return QString::fromLatin1(names[k]);
}

}  // namespace StyleReference
