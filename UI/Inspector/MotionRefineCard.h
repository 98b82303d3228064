#pragma once
// The motion inspector's "refine" card: a field for the change in plain
// words (2 to 5 lines, Return sends, Shift+Return breaks the line) and the
// "Refine" button, enabled while the draft holds more than spaces and
// tabs. While the agent runs the button says "Queues for after the current
// run" and a request joins the session's queue. The request names the
// whole clip, or the element the canvas focus points at in it.
// Main thread only.

#include "UI/Inspector/InspectorCard.h"

#include "UI/Inspector/RefineField.h"

class MotionInspector;
class QorButton;

class MotionRefineCard : public InspectorCard {
  Q_OBJECT

 public:
  static const QString kQueuedTip;  // "Queues for after the current run"

  explicit MotionRefineCard(MotionInspector& inspector, QWidget* parent = nullptr);

  RefineField* field() const { return field_; }
  QorButton* button() const { return button_; }
  // The button's enabled state and tooltip for the draft and the session.
  void refreshState();

 private:
  MotionInspector& inspector_;
  RefineField* field_;
  QorButton* button_;
};
