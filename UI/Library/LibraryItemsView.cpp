#include "UI/Library/LibraryItemsView.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

LibraryItemsView::LibraryItemsView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  verticalScrollBar()->setSingleStep(24);
}

QPoint LibraryItemsView::toContent(QPoint p) const {
  return p + QPoint(0, verticalScrollBar()->value());
}

int LibraryItemsView::itemAtViewport(QPoint p) const { return itemAt(toContent(p)); }

QRect LibraryItemsView::viewportRect(int index) const {
  return itemRect(index).translated(0, -verticalScrollBar()->value());
}

void LibraryItemsView::reveal(int index) {
  const QRect r = itemRect(index);
  QScrollBar* bar = verticalScrollBar();
  if (r.top() < bar->value())
    bar->setValue(r.top());
  else if (r.bottom() > bar->value() + viewport()->height())
    bar->setValue(r.bottom() - viewport()->height() + 1);
}

void LibraryItemsView::contentChanged() {
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
  viewport()->update();
}

void LibraryItemsView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int top = verticalScrollBar()->value();
  p.translate(0, -top);
  paintContent(p, QRect(0, top, viewport()->width(), viewport()->height()));
}

void LibraryItemsView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
  contentChanged();
}

void LibraryItemsView::scrollContentsBy(int, int) {
  if (viewport()->underMouse())
    setHovered(itemAtViewport(viewport()->mapFromGlobal(QCursor::pos())));
  viewport()->update();
}

void LibraryItemsView::setHovered(int index) {
  if (index == hovered_) return;
  const int left = hovered_;
  hovered_ = index;
  // Only the two items change.
  for (int i : {left, index})
    if (i >= 0) viewport()->update(viewportRect(i));
  hoverMoved(index);
}

void LibraryItemsView::mousePressEvent(QMouseEvent* event) {
  pressed_ = itemAtViewport(event->position().toPoint());
  pressAt_ = event->position().toPoint();
  pressedAdd_ = false;
  if (pressed_ >= 0 && event->button() == Qt::LeftButton) {
    setHovered(pressed_);
    const QRect add = addButtonRect(pressed_);
    pressedAdd_ = !add.isEmpty() && add.contains(toContent(pressAt_));
  }
  event->accept();
}

void LibraryItemsView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!(event->buttons() & Qt::LeftButton)) {
    setHovered(itemAtViewport(at));
    return;
  }
  if (pressed_ < 0 || pressedAdd_ ||
      (at - pressAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  const int index = pressed_;
  pressed_ = -1;
  const std::optional<LibraryDragItem> item = dragItem(index);
  if (!item) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(item->mimeData());
  emit dragStarted(index);
  drag->exec(Qt::CopyAction);
}

void LibraryItemsView::mouseReleaseEvent(QMouseEvent* event) {
  const int index = pressed_;
  pressed_ = -1;
  if (index < 0 || event->button() != Qt::LeftButton) return;
  if (itemAtViewport(event->position().toPoint()) != index) return;
  if (pressedAdd_) {
    emit addRequested(index);
    return;
  }
  if (clickSelects(index)) emit selectRequested(index);
}

void LibraryItemsView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int index = itemAtViewport(event->position().toPoint());
  pressed_ = -1;
  if (index < 0 || event->button() != Qt::LeftButton) return;
  if (doubleClickAdds(index)) emit addRequested(index);
}

void LibraryItemsView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  setHovered(-1);
}

bool LibraryItemsView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) setHovered(-1);
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(toContent(help->pos()));
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
