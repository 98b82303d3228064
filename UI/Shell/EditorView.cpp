#include "UI/Shell/EditorView.h"

#include "Design/Motion.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Inspector/InspectorRouting.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/ChatResizeHandle.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Whether `id` names a clip: video clips first, then sounds, then motion.
bool isClip(const ProjectState& state, const QUuid& id) {
  for (const VideoClip& c : state.clips)
    if (c.id == id) return true;
  for (const AudioClip& c : state.audio)
    if (c.id == id) return true;
  for (const MotionClip& c : state.motions)
    if (c.id == id) return true;
  return false;
}

}  // namespace

EditorView::EditorView(ProjectStore& store, EditorUIState& uiState, QWidget* parent)
    : QWidget(parent), store_(&store), uiState_(&uiState) {
  setObjectName(QStringLiteral("editor"));
  chat_ = new ColumnSlot(QStringLiteral("chatSlot"), this);
  canvas_ = new CanvasColumn(store, uiState, this);
  inspector_ = new ColumnSlot(QStringLiteral("inspectorSlot"), this);
  handle_ = new ChatResizeHandle(uiState, this);
  handle_->raise();
  chatIn_ = new AnimatedValue(isChatShown() ? 1 : 0, this);
  inspectorIn_ = new AnimatedValue(isInspectorShown() ? 1 : 0, this);
  for (AnimatedValue* v : {chatIn_, inspectorIn_}) {
    connect(v, &AnimatedValue::changed, this, &EditorView::place);
    connect(v, &AnimatedValue::finished, this, &EditorView::place);
  }
  // The columns come and go eased in and out: 0.22 s with the chat's
  // collapse, 0.25 s with the preview's expansion, 0.18 s as the inspector
  // follows the selection.
  connect(&uiState, &EditorUIState::isChatCollapsedChanged, this,
          [this] { relayout(MotionTiming::easeInOut(0.22)); });
  connect(&uiState, &EditorUIState::isPreviewExpandedChanged, this,
          [this] { relayout(MotionTiming::easeInOut(0.25)); });
  for (auto signal : {&EditorUIState::isInspectorDismissedChanged,
                      &EditorUIState::selectedIDsChanged, &EditorUIState::primaryClipIDChanged})
    connect(&uiState, signal, this, [this] { relayout(MotionTiming::easeInOut(0.18)); });
  connect(&store, &ProjectStore::stateChanged, this,
          [this] { relayout(MotionTiming::easeInOut(0.18)); });
  connect(&uiState, &EditorUIState::chatWidthChanged, this, &EditorView::place);
  connect(canvas_, &CanvasColumn::libraryShownChanged, this, &EditorView::place);
  // Presses and releases reach the widgets under the pointer (or the one
  // holding it), not this view: watch them on their way.
  qApp->installEventFilter(this);
  place();
}

bool EditorView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (!pointerHeld_ && watched->isWidgetType() &&
          (watched == this || isAncestorOf(static_cast<QWidget*>(watched))))
        pointerHeld_ = true;
      break;
    case QEvent::Drop:  // a drag and drop took the release
      if (pointerHeld_) pointerReleased();
      break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      // A release with a button still down is not the end of the gesture;
      // a move with none down means the release went elsewhere.
      if (pointerHeld_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
        pointerReleased();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void EditorView::pointerReleased() {
  pointerHeld_ = false;
  if (!heldRelayout_) return;
  // After the release has reached its widget: the gesture ends (a drop, a
  // commit) under the layout it ran in.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (pointerHeld_ || !heldRelayout_) return;
        const MotionTiming timing = *heldRelayout_;
        heldRelayout_.reset();
        relayout(timing);
      },
      Qt::QueuedConnection);
}

bool EditorView::isChatShown() const {
  return uiState_ && !uiState_->isChatCollapsed() && !uiState_->isPreviewExpanded();
}

bool EditorView::isInspectorShown() const {
  if (!uiState_ || !store_ || uiState_->isInspectorDismissed() || uiState_->isPreviewExpanded())
    return false;
  const ProjectState& state = store_->state();
  const QSet<QUuid>& selected = uiState_->selectedIDs();
  if (std::none_of(selected.begin(), selected.end(),
                   [&](const QUuid& id) { return isClip(state, id); }))
    return false;
  // Only with an inspector to show: a selection the inspector shows nothing
  // for (one item but no primary) leaves no empty column behind.
  return InspectorRouting::route(selected, uiState_->primaryClipID(), state).kind !=
         InspectorRouting::Kind::none;
}

double EditorView::chatPresence() const { return chatIn_->value(); }

double EditorView::inspectorPresence() const { return inspectorIn_->value(); }

void EditorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void EditorView::relayout(const MotionTiming& timing) {
  if (pointerHeld_) {
    heldRelayout_ = timing;
    return;
  }
  // Off screen there is nothing to ease.
  const MotionTiming now = isVisible() ? timing : MotionTiming::easeInOut(0);
  chatIn_->to(isChatShown() ? 1 : 0, now);
  inspectorIn_->to(isInspectorShown() ? 1 : 0, now);
  place();
}

int EditorView::shownChatWidth(int inspectorRoom) const {
  if (!uiState_) return 0;
  const qreal chosen = uiState_->chatWidth();
  // What the canvas column needs to stay usable, the library's share eased
  // with the library itself.
  const qreal room = width() - inspectorRoom - CanvasColumn::usableWidth(canvas_->libraryShown());
  const qreal floor = std::min(chosen, ChatResizeHandle::kMinWidth);
  return int(std::lround(std::max(floor, std::min(chosen, room))));
}

int EditorView::inspectorWidth() const {
  return inspector_->content() ? inspector_->content()->sizeHint().width()
                               : kPlaceholderInspectorWidth;
}

namespace {

// A column on its way in or out fades with its slide; a settled one draws
// plainly.
void fade(QWidget& column, double opacity, bool moving) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(column.graphicsEffect());
  if (!moving) {
    if (effect) column.setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(&column);
    column.setGraphicsEffect(effect);
  }
  effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

}  // namespace

// The chat slides in from the leading edge and the inspector from the
// trailing one, each by its own width, while the canvas column takes the
// room between them.
void EditorView::place() {
  const double c = chatIn_->value();
  const double i = inspectorIn_->value();
  const bool chatMoving = chatIn_->isRunning();
  const bool inspectorMoving = inspectorIn_->isRunning();
  const bool chat = c > 0 || isChatShown();
  const bool inspector = i > 0 || isInspectorShown();
  const int fullInspector = inspectorWidth();
  const int inspectorRoom = inspector ? int(std::lround(fullInspector * i)) : 0;
  const int chatWidth = shownChatWidth(inspectorRoom);
  const int chatRoom = chat ? int(std::lround(chatWidth * c)) : 0;
  chat_->setVisible(chat && c > 0);
  handle_->setVisible(chat && c > 0 && !chatMoving);
  inspector_->setVisible(inspector && i > 0);
  fade(*chat_, c, chatMoving);
  fade(*inspector_, i, inspectorMoving);
  chat_->setGeometry(chatRoom - chatWidth, 0, chatWidth, height());
  handle_->setGeometry(chatRoom - ChatResizeHandle::kHitWidth / 2 - 1, 0,
                       ChatResizeHandle::kHitWidth, height());
  canvas_->setGeometry(chatRoom, 0, std::max(0, width() - chatRoom - inspectorRoom), height());
  inspector_->setGeometry(width() - inspectorRoom, 0, fullInspector, height());
}
