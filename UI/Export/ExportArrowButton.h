#pragma once
// The primary button labelled "Export" followed, 6 points on, by the
// up-right arrow (9 points, bold): the export sheet's confirming button and
// the idle face of the header's export button. Main thread only.

#include "Design/QorButton.h"

class ExportArrowButton : public QorButton {
  Q_OBJECT

 public:
  static constexpr double kSpacing = 6, kGlyph = 9;

  explicit ExportArrowButton(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The label's size in the look's font: text, spacing, glyph.
  QSizeF arrowLabelSize() const;
  void paintArrowLabel(QPainter& painter, const ButtonLook& look) const;
};
