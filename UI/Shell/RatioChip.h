#pragma once
// The canvas ratio chip of the canvas column's header: an outline glyph and
// the document's ratio text ("16:9"), tooltip "Canvas ratio". A click opens
// (or closes) a popover below it listing the four ratios; choosing one sets
// the document's ratio in one ProjectStore::mutate, so it is one undo step,
// also when the chosen ratio is the one already set, and closes the
// popover. The chip and the selected mark follow the store at once,
// undo and redo included. Main thread only.

#include "Engine/Model/CanvasRatio.h"
#include "UI/Common/LabeledButton.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

class ProjectStore;
class QPainter;

// The outline of a ratio: a rounded rectangle of the ratio's shape whose
// long side is 13 points, centred in a 15 x 15 box, stroked 1.2 inside.
namespace RatioGlyph {
QSizeF outlineSize(CanvasRatio ratio);
void paint(QPainter& painter, CanvasRatio ratio, const QRectF& box, const QColor& colour);
}  // namespace RatioGlyph

// The texts shown for a ratio.
struct RatioTexts {
  QString ratio;   // "16:9"
  QString name;    // "Widescreen"
  QString detail;  // "YouTube · 1920×1080"
  static RatioTexts of(CanvasRatio ratio);
};

// One row of the popover, 216 points wide: glyph and ratio text in the
// accent colour when selected, a faint highlight while hovered.
class RatioRow : public QAbstractButton {
  Q_OBJECT

 public:
  RatioRow(CanvasRatio ratio, bool isSelected, QWidget* parent = nullptr);

  CanvasRatio ratio() const { return ratio_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected);
  bool hovered() const { return hovered_; }
  // Colours of the glyph and of the ratio text.
  QColor glyphColour() const;
  QColor ratioColour() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  CanvasRatio ratio_;
  bool isSelected_;
  bool hovered_ = false;
};

class RatioChip : public LabeledButton {
  Q_OBJECT

 public:
  explicit RatioChip(ProjectStore& store, QWidget* parent = nullptr);

  bool isPresented() const;
  void setPresented(bool presented);
  // The popover's rows in order wide, vertical, square, classic; empty while
  // it is closed.
  QList<RatioRow*> rows() const;
  QFrame* popover() const { return popover_; }

 private:
  void follow();
  void choose(CanvasRatio ratio);

  QPointer<ProjectStore> store_;
  QPointer<QFrame> popover_;
};
