// Lettering isolation: ink masks of text-line crops, and the specimen files.
#include "Engine/Typography/FontMatch.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Image/HexColor.h"

#include <QBuffer>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace FontMatch {
namespace {

float lumaOf(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

template <class T>
T sortedAt(std::vector<T> values, size_t index) {
  std::nth_element(values.begin(), values.begin() + qsizetype(index), values.end());
  return values[index];
}

struct Blob {
  int minY = 0;
  int maxY = 0;
  int area = 0;
  int height() const { return maxY - minY + 1; }
  int centre() const { return (minY + maxY) / 2; }
};

// Owner-only, as every file of the data folder (AtomicFile).
bool savePNG(const QImage& image, const QString& path) {
  QByteArray png;
  QBuffer buffer(&png);
  return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") &&
         AtomicFile::write(path, png).ok();
}

}  // namespace

QString specimensDirectory() {
  return AppPaths::dataRoot() + QStringLiteral("/references/type-specimens");
}

QRect grownRect(const QRectF& box, QSize imageSize) {
  const double W = imageSize.width();
  const double H = imageSize.height();
  const double pad = 0.3 * box.height();
  const double left = std::max(0.0, (box.left() - 0.01) * W);
  const double top = std::max(0.0, (1 - box.bottom() - pad) * H);
  const double width = std::min(W, (box.width() + 0.02) * W);
  const double height = std::min(H, (box.height() + 2 * pad) * H);
  // Outward to whole pixels.
  const int x0 = int(std::floor(left));
  const int y0 = int(std::floor(top));
  const int x1 = int(std::ceil(left + width));
  const int y1 = int(std::ceil(top + height));
  const QRect rect = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
  return rect.intersected(QRect(QPoint(0, 0), imageSize));
}

std::optional<Rgb> parseHex(const QString& text) {
  const std::optional<QColor> colour = colorFromHex(text);
  if (!colour) return std::nullopt;
  return Rgb{float(colour->red()), float(colour->green()), float(colour->blue())};
}

std::optional<Mask> inkMask(const QImage& crop, const std::optional<QString>& inkHex) {
  const int W = crop.width();
  const int H = crop.height();
  if (W < 12 || H < 8) return std::nullopt;
  const QImage rgba = crop.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (rgba.isNull()) return std::nullopt;
  const size_t n = size_t(W) * size_t(H);
  std::vector<float> r(n), g(n), b(n), luma(n);
  for (int y = 0; y < H; ++y) {
    const uchar* row = rgba.constScanLine(y);
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      r[i] = row[4 * x];
      g[i] = row[4 * x + 1];
      b[i] = row[4 * x + 2];
      luma[i] = lumaOf(r[i], g[i], b[i]);
    }
  }
  // Local means over a (2r+1)-square window from a summed-area table.
  const int radius = std::max(2, H / 5);
  std::vector<double> sat(size_t(W + 1) * (H + 1), 0.0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      sat[size_t(y + 1) * (W + 1) + x + 1] =
          luma[size_t(y) * W + x] + sat[size_t(y) * (W + 1) + x + 1] +
          sat[size_t(y + 1) * (W + 1) + x] - sat[size_t(y) * (W + 1) + x];
  std::vector<float> mean(n);
  for (int y = 0; y < H; ++y) {
    const int y0 = std::max(0, y - radius), y1 = std::min(H, y + radius + 1);
    for (int x = 0; x < W; ++x) {
      const int x0 = std::max(0, x - radius), x1 = std::min(W, x + radius + 1);
      const double sum = sat[size_t(y1) * (W + 1) + x1] - sat[size_t(y0) * (W + 1) + x1] -
                         sat[size_t(y1) * (W + 1) + x0] + sat[size_t(y0) * (W + 1) + x0];
      mean[size_t(y) * W + x] = float(sum / double((y1 - y0) * (x1 - x0)));
    }
  }
  const float median = sortedAt(luma, n / 2);
  bool lightInk = false;
  const std::optional<Rgb> given = inkHex ? parseHex(*inkHex) : std::nullopt;
  if (given) {
    lightInk = lumaOf(given->r, given->g, given->b) >= median;
  } else {
    std::vector<float> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = luma[i] - mean[i];
    std::sort(d.begin(), d.end());
    lightInk = std::fabs(d[size_t(0.97 * double(n))]) >= std::fabs(d[size_t(0.03 * double(n))]);
  }
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = lightInk ? luma[i] - mean[i] : mean[i] - luma[i];

  const float T = sortedAt(s, size_t(0.96 * double(n)));
  double sr = 0, sg = 0, sb = 0;
  size_t strong = 0;
  for (size_t i = 0; i < n; ++i)
    if (s[i] >= T) {
      sr += r[i];
      sg += g[i];
      sb += b[i];
      ++strong;
    }
  if (strong == 0) return std::nullopt;
  const float inkR = float(sr / strong), inkG = float(sg / strong), inkB = float(sb / strong);

  std::vector<float> positive;
  for (float v : s)
    if (v > 0) positive.push_back(v);
  if (positive.size() <= n / 100) return std::nullopt;
  const float K = sortedAt(positive, size_t(0.96 * double(positive.size())));
  if (!(K > 18)) return std::nullopt;

  Mask mask{W, H, std::vector<float>(n)};
  for (size_t i = 0; i < n; ++i) {
    const float a = std::clamp(s[i] / (0.55f * K), 0.0f, 1.0f);
    const float D = std::sqrt((r[i] - inkR) * (r[i] - inkR) + (g[i] - inkG) * (g[i] - inkG) +
                              (b[i] - inkB) * (b[i] - inkB));
    const float c = std::clamp(1 - (D - 60) / 120, 0.0f, 1.0f);
    mask.values[i] = a * c;
  }
  return trimmed(glyphsOnly(mask));
}

Mask glyphsOnly(const Mask& mask) {
  const int W = mask.width, H = mask.height;
  std::vector<int> label(mask.values.size(), 0);
  std::vector<Blob> blobs{Blob{}};  // labels count from 1
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      if (mask.values[i] <= 0.5f || label[i] != 0) continue;
      const int id = int(blobs.size());
      Blob blob{y, y, 0};
      label[i] = id;
      stack.push_back({x, y});
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++blob.area;
        blob.minY = std::min(blob.minY, py);
        blob.maxY = std::max(blob.maxY, py);
        const int nx[4] = {px - 1, px + 1, px, px};
        const int ny[4] = {py, py, py - 1, py + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H) continue;
          const size_t j = size_t(ny[k]) * W + nx[k];
          if (mask.values[j] > 0.5f && label[j] == 0) {
            label[j] = id;
            stack.push_back({nx[k], ny[k]});
          }
        }
      }
      blobs.push_back(blob);
    }
  std::vector<int> heights, centres;
  for (size_t k = 1; k < blobs.size(); ++k)
    if (blobs[k].area >= 3) {
      heights.push_back(blobs[k].height());
      centres.push_back(blobs[k].centre());
    }
  if (heights.size() < 3) return mask;
  const double medianHeight = sortedAt(heights, heights.size() / 2);
  const double medianCentre = sortedAt(centres, centres.size() / 2);
  std::vector<bool> glyph(blobs.size(), false);
  for (size_t k = 1; k < blobs.size(); ++k)
    glyph[k] = blobs[k].height() <= 2.2 * medianHeight &&
               std::fabs(blobs[k].centre() - medianCentre) <= 1.2 * medianHeight;

  Mask out = mask;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      if (mask.values[i] <= 0) continue;
      if (label[i] != 0) {
        if (!glyph[size_t(label[i])]) out.values[i] = 0;
        continue;
      }
      bool touches = false;
      const int nx[4] = {x - 1, x + 1, x, x};
      const int ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4 && !touches; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H) continue;
        const int l = label[size_t(ny[k]) * W + nx[k]];
        touches = l != 0 && glyph[size_t(l)];
      }
      if (!touches) out.values[i] = 0;
    }
  return out;
}

std::optional<Mask> trimmed(const Mask& mask) {
  const int W = mask.width, H = mask.height;
  std::vector<double> rows(size_t(H), 0.0), columns(size_t(W), 0.0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      rows[size_t(y)] += mask.at(x, y);
      columns[size_t(x)] += mask.at(x, y);
    }
  const double maxRow = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
  const double maxColumn = columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end());
  if (!(maxRow > 0) || !(maxColumn > 0)) return std::nullopt;
  int top = 0, bottom = H - 1, left = 0, right = W - 1;
  while (!(rows[size_t(top)] > 0.12 * maxRow)) ++top;
  while (!(rows[size_t(bottom)] > 0.12 * maxRow)) --bottom;
  while (!(columns[size_t(left)] > 0.04 * maxColumn)) ++left;
  while (!(columns[size_t(right)] > 0.04 * maxColumn)) --right;
  const int w = right - left + 1, h = bottom - top + 1;
  if (w < 5 || h < 5) return std::nullopt;
  Mask out{w, h, std::vector<float>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.values[size_t(y) * w + x] = mask.at(left + x, top + y);
  return out;
}

std::optional<QString> saveMask(const Mask& mask, const QString& name) {
  const QString folder = specimensDirectory();
  AppPaths::makeFolder(folder);
  QImage image(mask.width, mask.height, QImage::Format_Grayscale8);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < mask.height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < mask.width; ++x)
      row[x] = uchar(std::floor(std::clamp(mask.at(x, y) * 255.0f, 0.0f, 255.0f)));
  }
  const QString path = folder + u'/' + name + QStringLiteral("-ink.png");
  if (!savePNG(image, path)) return std::nullopt;
  return path;
}

std::optional<QString> saveSpecimen(const QImage& frame, const QRectF& box, const QString& name) {
  const QRect rect = grownRect(box, frame.size());
  if (rect.isEmpty()) return std::nullopt;
  const QImage crop = frame.copy(rect);
  if (crop.isNull()) return std::nullopt;
  const QString folder = specimensDirectory();
  AppPaths::makeFolder(folder);
  const QString path = folder + u'/' + name + QStringLiteral(".png");
  if (!savePNG(crop, path)) return std::nullopt;
  return path;
}

}  // namespace FontMatch
