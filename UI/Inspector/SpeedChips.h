#pragma once
// The video clip inspector's speed row: one chip per preset (.25×, .5×, 1×,
// 1.5×, 2×, 4×), the chip equal to the clip's speed highlighted, each
// setting its speed through EditorOps::setSpeed (one undo step per press,
// also when the chip is already active). Main thread only.

#include "UI/Common/KitButton.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class EditorUIState;
class ProjectStore;

class SpeedChipButton : public KitButton {
  Q_OBJECT

 public:
  SpeedChipButton(const QString& label, bool isActive, QWidget* parent = nullptr);
  bool isActive() const { return isActive_; }
  void setActive(bool on);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isActive_;
};

class SpeedChips : public QWidget {
  Q_OBJECT

 public:
  static const QList<double> kPresets;

  // A press sets the clip's speed under the editor's magnet setting.
  SpeedChips(ProjectStore& store, const EditorUIState& ui, const QUuid& clipID, double current,
             QWidget* parent = nullptr);
  void setClip(const QUuid& clipID, double current);
  const QList<SpeedChipButton*>& chips() const { return chips_; }

  // ".25×" for 0.25, "2×" for 2.
  static QString label(double preset);

 private:
  ProjectStore& store_;
  const EditorUIState& ui_;
  QUuid clipID_;
  QList<SpeedChipButton*> chips_;
};
