#pragma once
// The clickable rows of the inspector kit. Each reports a click through
// `clicked()` (the caller performs the edit) and draws itself:
//  - PunchIn: a caption and a chevron that opens a sub-page;
//  - ResetRow: a centred caption that turns the error colour under the pointer;
//  - ActionRow: a symbol and a caption; a disabled row is drawn at 0.4 and
//    takes no clicks;
//  - QorToggleRow: a caption and a switch showing `isOn`, which the caller
//    keeps in step with the document.
// Main thread only.

#include "UI/Common/InspectorGlyphs.h"
#include "UI/Common/KitButton.h"

class QVariantAnimation;

class PunchIn : public KitButton {
  Q_OBJECT

 public:
  explicit PunchIn(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ResetRow : public KitButton {
  Q_OBJECT

 public:
  explicit ResetRow(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ActionRow : public KitButton {
  Q_OBJECT

 public:
  ActionRow(const QString& label, InspectorGlyphs::Symbol icon, bool disabled = false,
            QWidget* parent = nullptr);
  InspectorGlyphs::Symbol icon() const { return icon_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  InspectorGlyphs::Symbol icon_;
};

class QorToggleRow : public QAbstractButton {
  Q_OBJECT

 public:
  QorToggleRow(const QString& label, bool isOn, QWidget* parent = nullptr);
  bool isOn() const { return isOn_; }
  // The document's value; the switch slides to it (0.16 s, ease-in-out).
  void setOn(bool on);
  // Where the knob is drawn: 0 at the left end, 1 at the right.
  double knobPosition() const { return position_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isOn_;
  double position_;
  QVariantAnimation* slide_;
};
