#include "App/QorVideoApp.h"
#include "UI/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
  QorVideoApp::setIdentity();
  QApplication qtApp(argc, argv);
  QorVideoApp app(qtApp);
  app.mainWindow().show();
  return qtApp.exec();
}
