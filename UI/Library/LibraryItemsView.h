#pragma once
// What the library's grid and results list share: a scroll area without
// scroll bars whose items are painted, not widgets, and found by geometry.
// It tracks the item under the pointer, turns a click into a select, a
// double click into an add, a press on the hovered item's add button into
// an add, and a drag past the start distance into a library item drag with
// the payload the subclass gives. Main thread.

#include "Engine/Library/LibraryDragItem.h"

#include <QAbstractScrollArea>
#include <QPoint>

#include <optional>

class LibraryItemsView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LibraryItemsView(QWidget* parent = nullptr);

  int hovered() const { return hovered_; }
  // The item under a point of the viewport, or -1.
  int itemAtViewport(QPoint viewportPoint) const;
  // An item's rectangle in viewport coordinates (scrolled).
  QRect viewportRect(int index) const;
  // The content's full height for the viewport's width.
  virtual int contentHeight() const = 0;
  // Scrolls so that `index` is in view.
  void reveal(int index);

 signals:
  void selectRequested(int index);
  void addRequested(int index);
  // A drag of an item started (after the payload was made).
  void dragStarted(int index);

 protected:
  // In content coordinates (not scrolled).
  virtual int itemAt(QPoint contentPoint) const = 0;
  virtual QRect itemRect(int index) const = 0;
  virtual void paintContent(QPainter& painter, const QRect& visible) = 0;
  // The add button of an item in content coordinates; empty when it has none.
  virtual QRect addButtonRect(int /*index*/) const { return {}; }
  virtual std::optional<LibraryDragItem> dragItem(int /*index*/) const { return std::nullopt; }
  virtual bool doubleClickAdds(int /*index*/) const { return true; }
  virtual bool clickSelects(int /*index*/) const { return true; }
  // The help text at a point of the content; empty for none.
  virtual QString toolTipAt(QPoint /*contentPoint*/) const { return {}; }
  // The pointer moved onto item `index` (-1: none).
  virtual void hoverMoved(int /*index*/) {}
  // Called when the width changes, before the scroll range is set again.
  virtual void relayout() {}
  // Recomputes the scroll range and repaints.
  void contentChanged();
  QPoint toContent(QPoint viewportPoint) const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void setHovered(int index);

  int hovered_ = -1;
  int pressed_ = -1;
  QPoint pressAt_;
  bool pressedAdd_ = false;
};
