#pragma once
// The application's single window, titled "qor", dark whatever the desktop
// theme, with a content area of at least 1100 x 700. It holds the root view;
// until the views arrive it shows only the background colour.

#include <QMainWindow>

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr QSize kMinimumContentSize{1100, 700};

  explicit MainWindow(QWidget* parent = nullptr);
};
