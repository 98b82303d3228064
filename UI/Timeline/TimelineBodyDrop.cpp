// TimelineBody: library items dropped on the lanes. Only a drag of this
// process carries a library item (LibraryDragItem::fromThisProcess); the
// same MIME type from any other program is not one.

#include "Engine/Library/LibraryDrop.h"
#include "UI/Timeline/TimelineBody.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

bool carriesLibraryItem(const QDropEvent* event) {
  return event->mimeData() && LibraryDragItem::fromThisProcess(*event->mimeData(), event->source());
}

}  // namespace

void TimelineBody::setLibraryDropServices(const LibraryDrop::Services& services) {
  dropServices_ = std::make_unique<LibraryDrop::Services>(services);
}

void TimelineBody::dragEnterEvent(QDragEnterEvent* event) {
  if (!carriesLibraryItem(event)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TimelineBody::dragMoveEvent(QDragMoveEvent* event) {
  if (!carriesLibraryItem(event)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TimelineBody::dropEvent(QDropEvent* event) {
  if (!carriesLibraryItem(event)) {
    event->ignore();
    return;
  }
  const auto item = LibraryDragItem::decode(event->mimeData()->data(LibraryDragItem::kMimeType));
  if (!item) {
    event->ignore();
    return;
  }
  const QPointF lanes = toLanes(event->position());
  const qreal h = viewport_.hScroll(), v = viewport_.vScroll();
  const LibraryDrop::Target target = LibraryDrop::target(lanes - QPointF(h, v), h, v, metrics_);
  event->setDropAction(Qt::CopyAction);
  event->accept();
  LibraryDrop::perform(*item, target, store_, ui_,
                       dropServices_ ? *dropServices_ : LibraryDrop::defaultServices(store_));
}
