#pragma once
// The settings' card surface: white at 4.5 % on a rounded rectangle of the
// given corner radius. Main thread only.

#include <QWidget>

class SoftPanel : public QWidget {
 public:
  SoftPanel(QWidget* parent, double radius) : QWidget(parent), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
};
