#pragma once
// The text inspector's content card ("text"): the words of the inspected
// clip in a field of one to four lines, seeded once with the layer's text
// when the page is built. What the user types shows on the canvas at once
// (`TextClipInspector::previewText`); Return (without Shift) or leaving the
// field ends the editing (`TextClipInspector::commitText`, one undo step).
// Later changes of the layer do not reach the field. Single mode only. Main
// thread only.

#include "UI/Inspector/ContentTextField.h"
#include "UI/Inspector/TextCard.h"

// The content field: the kit's text field, submitted by Return alone.
class TextDraftField : public ContentTextField {
  Q_OBJECT

 public:
  using ContentTextField::ContentTextField;

 signals:
  // Return, or the focus leaving the field: the editing ends.
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class TextContentCard : public TextCard {
  Q_OBJECT

 public:
  explicit TextContentCard(TextClipInspector& inspector, QWidget* parent = nullptr);

  // The draft as typed, surrounding spaces included.
  QString draftText() const { return field_->draft(); }
  TextDraftField* field() const { return field_; }
  void refresh() override {}

 private:
  TextDraftField* field_;
};
