#pragma once
// The motion inspector's content card: its title ("content", or the name
// of what the canvas focus points at in this clip with an "all" button
// that clears the focus) and one row per content row, keyed by the row's
// id. Shown only while there is at least one row. A row whose id and
// controls stay keeps its widgets and is shown the new values, so a size
// drag or a field being typed in survives the document's updates.
//  - text: the layer's text and its "size" (0.01…0.4 of the frame);
//  - shape: "colour" (not for images) and "size" (0.01…1.5);
//  - web text: the slot's label over its words;
//  - web colour: the variable's knob;
//  - web element: WebElementControls.
// Texts and colours are one undo step each; sizes are live drags.
// Main thread only.

#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/MotionContentRows.h"

#include <QHash>
#include <QList>

class ContentTextField;
class KnobColorOpener;
class KnobColorRow;
class MotionInspector;
class MotionMicroButton;
class QorSliderRow;
class QVBoxLayout;
class WebElementControls;

// One row's widgets.
class ContentRowView : public QWidget {
  Q_OBJECT

 public:
  ContentRowView(MotionInspector& inspector, const ContentRow& row, QWidget* parent = nullptr);
  // Shows new values of a row with the same id and shape.
  void present(const ContentRow& row);
  const ContentRow& row() const { return row_; }

  ContentTextField* field() const { return field_; }
  KnobColorRow* knob() const { return knob_; }
  QorSliderRow* sizeRow() const { return size_; }
  WebElementControls* element() const { return element_; }

  // What decides the row's widgets.
  static QString shape(const MotionInspector& inspector, const ContentRow& row);

 private:
  void showText(const QString& text);
  static void showHex(KnobColorOpener* knob, const QString& hex);

  MotionInspector& inspector_;
  ContentRow row_;
  ContentTextField* field_ = nullptr;
  KnobColorRow* knob_ = nullptr;
  QorSliderRow* size_ = nullptr;
  WebElementControls* element_ = nullptr;
};

class MotionContentCard : public InspectorCard {
  Q_OBJECT

 public:
  explicit MotionContentCard(MotionInspector& inspector, QWidget* parent = nullptr);
  void rebuild();

  QString title() const;
  MotionMicroButton* allButton() const { return all_; }
  const QList<ContentRowView*>& rows() const { return views_; }
  ContentRowView* row(const QString& id) const;

 private:
  MotionInspector& inspector_;
  CardTitle* title_;
  MotionMicroButton* all_;
  QWidget* body_;
  QVBoxLayout* column_;
  QList<ContentRowView*> views_;
  QStringList keys_;  // id and shape of each view
};
