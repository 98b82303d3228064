#pragma once
// What the symbol tables share: a painter set up to stroke a symbol (round
// caps and joins, no fill, antialiased, restored afterwards) and the symbol's
// box, addressed by fractions of its width and height. Main thread.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

class GlyphPainter {
 public:
  GlyphPainter(QPainter& painter, const QRectF& box, const QColor& colour, double weight);
  ~GlyphPainter();
  GlyphPainter(const GlyphPainter&) = delete;
  GlyphPainter& operator=(const GlyphPainter&) = delete;

  QPainter& painter() const { return p_; }
  const QRectF& box() const { return box_; }

  QPointF at(double fx, double fy) const {
    return {box_.x() + fx * box_.width(), box_.y() + fy * box_.height()};
  }
  QRectF rect(double fx, double fy, double fw, double fh) const {
    return {at(fx, fy), QSizeF(fw * box_.width(), fh * box_.height())};
  }

  // An eight-toothed gear with its hub hole, teeth reaching 0.46 of the
  // box's width from its centre and gaps `inner` of it.
  void strokeGear(double inner) const;

 private:
  QPainter& p_;
  QRectF box_;
};
