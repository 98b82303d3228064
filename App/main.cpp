#include "App/QorVideoApp.h"
#include "Platform/TerminationSignal.h"
#include "UI/MainWindow.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
  // Before any thread exists: SIGTERM is then only read through the event
  // loop, where the document controller saves before the process ends.
  TerminationSignal::blockInProcess();
  QorVideoApp::setIdentity();
  QApplication qtApp(argc, argv);
  QorVideoApp app(qtApp);
  app.mainWindow().show();
  // Each argument is a URL or a file opened with the application.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (const QString& argument : arguments) app.open(argument, QDir::currentPath());
  return qtApp.exec();
}
