#pragma once
// The settings sheet's "motion" block, a row box: "Reduce motion", a line
// saying what it does and where it comes from, and a switch. The switch
// shows the setting in force (Motion::reduceMotion) and writes the user's
// choice ("qor.reduceMotion"), in force at once. Until the user has chosen,
// the setting follows the desktop's own "animations off", and the switch
// follows it as it changes. Main thread only.

#include <QWidget>

class QAbstractButton;
class QLabel;
class UserDefaults;

class MotionSection : public QWidget {
  Q_OBJECT

 public:
  explicit MotionSection(UserDefaults& defaults, QWidget* parent = nullptr);

  QAbstractButton* reduceSwitch() const { return switch_; }
  QLabel* note() const { return note_; }

 private:
  void follow();

  UserDefaults& defaults_;
  QAbstractButton* switch_;
  QLabel* note_;
};
