#pragma once
// Stand-ins for the picture-search encoders, so results are predictable: a
// frame's mean red, green and blue become the first three axes of its unit
// vector, and the words "red", "green" and "blue" the same axes of a
// phrase's. Header-only; for binaries that link Engine.

#include "Engine/Footage/VisualIndexFile.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <cmath>
#include <vector>

namespace VisualFakes {

inline std::vector<float> unit(double r, double g, double b) {
  std::vector<float> v(VisualFileIndex::kDimension, 0.0f);
  const double n = std::sqrt(r * r + g * g + b * b);
  if (n <= 1e-9) {
    v[3] = 1;  // black: an axis of its own
    return v;
  }
  v[0] = float(r / n);
  v[1] = float(g / n);
  v[2] = float(b / n);
  return v;
}

inline std::vector<float> meanColour(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  double r = 0, g = 0, b = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
    }
  return unit(r, g, b);
}

inline std::vector<std::vector<float>> embedImages(const QList<QImage>& images) {
  std::vector<std::vector<float>> out;
  for (const QImage& image : images) out.push_back(meanColour(image));
  return out;
}

// "red", "green", "blue" anywhere in the phrase; anything else points away
// from every colour.
inline std::vector<float> embedText(const QString& text) {
  const QString t = text.toLower();
  if (t.contains(QStringLiteral("red"))) return unit(1, 0, 0);
  if (t.contains(QStringLiteral("green"))) return unit(0, 1, 0);
  if (t.contains(QStringLiteral("blue"))) return unit(0, 0, 1);
  return unit(0, 0, 0);
}

inline QImage solid(const QColor& colour, QSize size = QSize(32, 18)) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(colour);
  return image;
}

}  // namespace VisualFakes
