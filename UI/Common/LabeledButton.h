#pragma once
// A shared-look button whose label is a row: a small glyph, a gap and a
// text, drawn in the look's foreground colour (the ghost button's "plus
// Import", the ratio chip's outline and ratio). The glyph is painted by a
// function given its box and colour; a narrow place may hide the text and
// keep the glyph. Main thread only.

#include "Design/QorButton.h"

#include <QFont>

#include <functional>

class LabeledButton : public QorButton {
  Q_OBJECT

 public:
  using GlyphPainter = std::function<void(QPainter&, const QRectF& box, const QColor& colour)>;

  LabeledButton(QorButtonKind kind, QSizeF glyphSize, double spacing, QWidget* parent = nullptr);

  // Replaces the label; the text in `font` (the look's font when unset).
  void setLabel(const QString& text, GlyphPainter glyph);
  void setLabelFont(const QFont& font);
  QString labelText() const { return text_; }
  // Without its text the button shows the glyph alone, centred, and is as
  // wide as the glyph needs; the text stays its accessible name. Shown by
  // default.
  void setTextShown(bool shown);
  bool isTextShown() const { return textShown_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The size hint with the text shown or hidden, whichever it is now.
  QSize sizeHintShowingText(bool shown) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;

  QSizeF glyphSize_;
  double spacing_;
  QString text_;
  GlyphPainter glyph_;
  std::optional<QFont> font_;
  bool textShown_ = true;
};
