#include "App/QorVideoApp.h"
#include "App/SingleInstance.h"
#include "Platform/ProcessMemory.h"
#include "Platform/TerminationSignal.h"
#include "Platform/Vision/InferenceModule.h"
#include "UI/MainWindow.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
  ProcessMemory::limitHeapArenas();
  // Before the QApplication and any thread of ours: SIGTERM, SIGINT and
  // SIGHUP are then only read through the event loop, where the document
  // controller saves before the process ends.
  TerminationSignal::catchInProcess();
  QorVideoApp::setIdentity();
  QApplication qtApp(argc, argv);
  // Each argument is a URL or a file opened with the application. A second
  // launch hands them to the running one and ends here.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  SingleInstance instance;
  if (instance.start(arguments, QDir::currentPath()) == SingleInstance::Role::secondary) return 0;

  // Search by picture runs its encoders on libtorch, in a module opened on
  // the first encoder load. Installed here, not in the App library, so that
  // the tests linking App keep their own encoders.
  InferenceModule::install();
  QorVideoApp app(qtApp);
  app.setLaunchArguments(arguments);
  MainWindow& window = app.mainWindow();
  window.show();
  app.homeShown();
  app.open(arguments, QDir::currentPath());
  QObject::connect(&instance, &SingleInstance::received, &window,
                   [&app, &window](const QStringList& handed, const QString& workingFolder) {
                     app.open(handed, workingFolder);
                     window.showNormal();
                     window.raise();
                     window.activateWindow();
                   });
  return qtApp.exec();
}
