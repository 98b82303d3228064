#pragma once
// The editor screen's row, without spacing: the chat column (at
// EditorUIState::chatWidth, only while the chat is neither collapsed nor
// pushed aside by the expanded preview) with its resize handle centred on
// its trailing edge, the canvas column, and the inspector (only while it is
// visible: not dismissed, preview not expanded, and a video, audio or
// motion clip of the document among the selected ids). The chat comes and
// goes with a fade and a slide from the leading edge, the inspector from
// the trailing edge, eased in and out (0.22 s with the chat's collapse,
// 0.25 s with the preview's expansion, 0.18 s with the selection).
//
// A gesture's layout holds under it: while a pointer button pressed inside
// the editor is held (a clip drag, a trim, a marquee), the columns stay
// where they are, and what changed meanwhile (the drag's selection bringing
// the inspector, an edit) is laid out once the button is released.
//
// The canvas column stays usable: where the window is too narrow for the
// chat at EditorUIState::chatWidth beside the inspector and the canvas
// column's usable width (CanvasColumn::usableWidth, more while the library
// is open), the chat column is laid narrower, down to
// ChatResizeHandle::kMinWidth, without changing the chosen width; the
// library has already given way inside the column by then. Main thread
// only.

#include "Design/Motion.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AnimatedValue;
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

  // Whether the chat and the inspector are shown (or on their way in).
  bool isChatShown() const;
  bool isInspectorShown() const;
  // How far each is in: 0 out, 1 in.
  double chatPresence() const;
  double inspectorPresence() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout(const MotionTiming& timing);
  void pointerReleased();
  void place();
  int inspectorWidth() const;
  // The chat column's width beside an inspector taking `inspectorRoom`.
  int shownChatWidth(int inspectorRoom) const;

  QPointer<ProjectStore> store_;
  QPointer<EditorUIState> uiState_;
  ColumnSlot* chat_;
  ChatResizeHandle* handle_;
  CanvasColumn* canvas_;
  ColumnSlot* inspector_;
  AnimatedValue* chatIn_;
  AnimatedValue* inspectorIn_;
  bool pointerHeld_ = false;
  // The timing of the latest relayout asked for while the pointer was held.
  std::optional<MotionTiming> heldRelayout_;
};
