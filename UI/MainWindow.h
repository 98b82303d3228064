#pragma once
// The application's single window, titled "qor", dark whatever the desktop
// theme, with a content area of at least 1100 x 700. It holds the root view
// (setContent); until one is set it shows only the background colour.

#include <QMainWindow>

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr QSize kMinimumContentSize{1100, 700};

  explicit MainWindow(QWidget* parent = nullptr);

  // Makes `content` (the root view) the window's content, with the window
  // chrome behind it; the previous content is deleted.
  void setContent(QWidget* content);
};
