#pragma once
// A borderless button that is only a symbol: the glyph of `glyphSize`
// pixels centred in a fixed frame, every pixel of which takes the click.
// Main thread only.

#include "UI/Common/ShellGlyphs.h"

#include <QAbstractButton>

class GlyphButton : public QAbstractButton {
  Q_OBJECT

 public:
  GlyphButton(ShellGlyphs::Symbol symbol, double glyphSize, const QColor& colour, QSize frame,
              QWidget* parent = nullptr);

  QSize sizeHint() const override { return frame_; }
  // A stroke width for the glyph (its font weight); 1.4 by default.
  void setWeight(double weight) { weight_ = weight; }

  // The symbol drawn into a square pixmap icon of `size` pixels.
  static QIcon icon(ShellGlyphs::Symbol symbol, int size, const QColor& colour,
                    double weight = 1.4);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ShellGlyphs::Symbol symbol_;
  double glyphSize_;
  QColor colour_;
  QSize frame_;
  double weight_ = 1.4;
};
