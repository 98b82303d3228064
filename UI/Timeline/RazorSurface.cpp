#include "UI/Timeline/RazorSurface.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/EditorState/CursorOverride.h"
#include "UI/Timeline/RazorBladeCursor.h"
#include "UI/Timeline/TimelineBody.h"

#include <QMouseEvent>

const QString RazorSurface::kCursorOwner = QStringLiteral("razorTool");

RazorSurface::RazorSurface(ProjectStore& store, EditorUIState& ui, TimelinePlayhead& playhead,
                           TimelineBody& body)
    : QWidget(&body), store_(store), ui_(ui), playhead_(playhead), body_(body) {
  setObjectName(QStringLiteral("razorSurface"));
  setMouseTracking(true);
  setCursor(CursorOverride::toQCursor(RazorBladeCursor::cursor()));
  connect(&body_, &TimelineBody::laidOut, this, &RazorSurface::follow);
  connect(&ui_, &EditorUIState::toolChanged, this, &RazorSurface::follow);
  // The store announces the document before its revision: re-place once the
  // revision is new, so the snap candidates are rebuilt for the edit.
  connect(&store_, &ProjectStore::revisionChanged, this, &RazorSurface::follow);
  connect(&ui_, &EditorUIState::snapEnabledChanged, this, &RazorSurface::follow);
  connect(&ui_.viewport(), &TimelineViewport::hScrollChanged, this, &RazorSurface::follow);
  connect(&ui_.viewport(), &TimelineViewport::vScrollChanged, this, &RazorSurface::follow);
  follow();
}

RazorSurface::~RazorSurface() {
  if (cursorShown_) ui_.cursors().clear(kCursorOwner);
}

void RazorSurface::follow() {
  const QRectF area = body_.mainArea();
  setGeometry(QRectF(area.left(), 0, area.width(), body_.height()).toAlignedRect());
  const bool razor = ui_.tool() == EditorUIState::Tool::razor;
  setVisible(razor);
  if (razor) model_.setInputs({&ui_, &store_, &playhead_, body_.metrics()});
}

void RazorSurface::pointerAt(QPointF p) {
  ui_.viewport().pointerX = p.x();  // the zoom anchors under the blade
  model_.pointerAt(p);
}

void RazorSurface::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  ui_.cursors().set(RazorBladeCursor::cursor(), kCursorOwner);
  cursorShown_ = true;
  pointerAt(event->position());
}

void RazorSurface::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  released();
}

void RazorSurface::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  released();
}

void RazorSurface::released() {
  if (cursorShown_) ui_.cursors().clear(kCursorOwner);
  cursorShown_ = false;
  ui_.viewport().pointerX.reset();
  model_.pointerLeft();
}

void RazorSurface::mouseMoveEvent(QMouseEvent* event) { pointerAt(event->position()); }

void RazorSurface::mousePressEvent(QMouseEvent* event) {
  // The press itself cuts nothing; it goes no further either.
  if (event->button() == Qt::LeftButton) pointerAt(event->position());
}

void RazorSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pointerAt(event->position());
  model_.cut(event->position(), event->modifiers().testFlag(Qt::ShiftModifier));
}
