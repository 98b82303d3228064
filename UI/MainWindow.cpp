#include "UI/MainWindow.h"

#include "Design/QorTheme.h"
#include "Design/WindowChrome.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("qor"));
  // Its own palette too, so the window stays dark even where the
  // application palette is the desktop's.
  setPalette(QorTheme::darkPalette());
  setContent(new QWidget(this));
}

void MainWindow::setContent(QWidget* content) {
  if (content->objectName().isEmpty()) content->setObjectName(QStringLiteral("rootView"));
  // The minimum belongs to the content, so a menu bar adds to the window.
  content->setMinimumSize(kMinimumContentSize);
  setCentralWidget(content);
  // The chrome fills the window with the background colour; the content
  // draws over it.
  auto* chrome = new ChromeView(content);
  chrome->lower();
}
