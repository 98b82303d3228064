#pragma once
// A 2-D affine transform in the top-left-origin convention (y grows down):
//   x' = a·x + c·y + tx,  y' = b·x + d·y + ty.
// This is the layout of a movie's track matrix, so a picture stored
// 1920×1080 that should be shown turned a quarter clockwise has
// (0, 1, −1, 0, 1080, 0).

#include <QSize>
#include <QSizeF>
#include <QTransform>

#include <cmath>

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  bool operator==(const AffineTransform&) const = default;
  bool isIdentity() const { return *this == AffineTransform{}; }

  // Same mapping as a QTransform (m11 = a, m12 = b, m21 = c, m22 = d).
  QTransform toQTransform() const { return QTransform(a, b, c, d, tx, ty); }

  // Width and height of the bounding box of the rectangle (0, 0, size)
  // after the linear part, each rounded to the nearest integer.
  QSize mapSize(QSize size) const {
    const QRectF box = QTransform(a, b, c, d, 0, 0).mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
    return QSize(int(std::lround(box.width())), int(std::lround(box.height())));
  }
};
