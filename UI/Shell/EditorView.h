#pragma once
// The editor screen's row, without spacing: the chat column (at
// EditorUIState::chatWidth, only while the chat is neither collapsed nor
// pushed aside by the expanded preview) with its resize handle centred on
// its trailing edge, the canvas column, and the inspector (only while it is
// visible: not dismissed, preview not expanded, and a video, audio or
// motion clip of the document among the selected ids). Main thread only.

#include <QPointer>
#include <QWidget>

class CanvasColumn;
class ChatResizeHandle;
class ColumnSlot;
class EditorUIState;
class ProjectStore;

class EditorView : public QWidget {
  Q_OBJECT

 public:
  // The inspector's width while its slot holds no view.
  static constexpr int kPlaceholderInspectorWidth = 300;

  EditorView(ProjectStore& store, EditorUIState& uiState, QWidget* parent = nullptr);

  ColumnSlot* chatSlot() const { return chat_; }
  ColumnSlot* inspectorSlot() const { return inspector_; }
  CanvasColumn* canvas() const { return canvas_; }
  ChatResizeHandle* chatHandle() const { return handle_; }

  bool isChatShown() const;
  bool isInspectorShown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  QPointer<ProjectStore> store_;
  QPointer<EditorUIState> uiState_;
  ColumnSlot* chat_;
  ChatResizeHandle* handle_;
  CanvasColumn* canvas_;
  ColumnSlot* inspector_;
};
