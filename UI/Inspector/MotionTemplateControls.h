#pragma once
// The "controls" card's rows, one per designer knob of the clip, in
// document order. A control of type exactly "color" is a colour row, one
// of type exactly "select" a label and a dropdown ("choose" while unset);
// any other type is a number slider whose range, format and readout follow
// from its bounds (`numberOptions`). A number drag writes the control and
// all its targets live and records one undo step at the end; a colour or
// an option is one undo step. Choosing a family for a "fontName" target
// that cannot be drawn yet installs it in the background (weights 400 and
// 700) and refreshes the preview once when that succeeds; a failure is
// silent and the document keeps the name. Main thread only.

#include "Engine/Model/MotionControl.h"
#include "UI/Inspector/QorSliderRow.h"

#include <QList>
#include <QWidget>

class MotionInspector;
class QVBoxLayout;

class MotionTemplateControls : public QWidget {
  Q_OBJECT

 public:
  explicit MotionTemplateControls(MotionInspector& inspector, QWidget* parent = nullptr);

  // The rows for the inspector's clip (the handed-in copy); kept while the
  // controls' ids, types, labels, bounds and options stay.
  void rebuild();
  const QList<QWidget*>& rows() const { return rows_; }

  // The slider of a number control: range `min`…`max` (`min` + 0.001 when
  // `max` is not above `min`), "%.0f" over a span of 20, "%.1f" over 2,
  // else "%.2f"; neutral `neutralNumber`, else `numberValue`, else `min`;
  // the readout a rounded percentage for a range within 0…1.001, else
  // seconds ("%.1fs") when a target's field ends in "Sec" or "Seconds".
  static QorSliderRow::Options numberOptions(const MotionControl& control);

 private:
  QWidget* rowFor(const MotionControl& control);

  MotionInspector& inspector_;
  QVBoxLayout* column_;
  QList<QWidget*> rows_;
  QList<MotionControl> shown_;
};
