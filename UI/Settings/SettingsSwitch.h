#pragma once
// The settings' on/off switch: a 30 x 17 capsule, the accent when on, a
// cream knob. Checkable; its object and accessible names are the caller's.

#include <QAbstractButton>

class SettingsSwitch : public QAbstractButton {
 public:
  SettingsSwitch(const QString& objectName, const QString& accessibleName, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
