#include "UI/Shell/EditorView.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/ChatResizeHandle.h"
#include "UI/Shell/ColumnSlot.h"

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
  for (auto signal :
       {&EditorUIState::chatWidthChanged, &EditorUIState::isChatCollapsedChanged,
        &EditorUIState::isPreviewExpandedChanged, &EditorUIState::isInspectorDismissedChanged,
        &EditorUIState::selectedIDsChanged})
    connect(&uiState, signal, this, &EditorView::relayout);
  connect(&store, &ProjectStore::stateChanged, this, &EditorView::relayout);
  relayout();
}

bool EditorView::isChatShown() const {
  return uiState_ && !uiState_->isChatCollapsed() && !uiState_->isPreviewExpanded();
}

bool EditorView::isInspectorShown() const {
  if (!uiState_ || !store_ || uiState_->isInspectorDismissed() || uiState_->isPreviewExpanded())
    return false;
  for (const QUuid& id : uiState_->selectedIDs())
    if (isClip(store_->state(), id)) return true;
  return false;
}

void EditorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void EditorView::relayout() {
  const bool chat = isChatShown();
  const bool inspector = isInspectorShown();
  const int chatWidth = chat ? int(std::lround(uiState_->chatWidth())) : 0;
  int inspectorWidth = 0;
  if (inspector)
    inspectorWidth = inspector_->content() ? inspector_->content()->sizeHint().width()
                                           : kPlaceholderInspectorWidth;
  chat_->setVisible(chat);
  handle_->setVisible(chat);
  inspector_->setVisible(inspector);
  chat_->setGeometry(0, 0, chatWidth, height());
  handle_->setGeometry(chatWidth - ChatResizeHandle::kHitWidth / 2 - 1, 0,
                       ChatResizeHandle::kHitWidth, height());
  canvas_->setGeometry(chatWidth, 0, std::max(0, width() - chatWidth - inspectorWidth), height());
  inspector_->setGeometry(width() - inspectorWidth, 0, inspectorWidth, height());
}
