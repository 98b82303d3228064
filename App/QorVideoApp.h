#pragma once
// The application: creates and wires the editor's long-lived objects once,
// in a fixed order, on the main thread, before any window exists; the main
// window is built from them on first use.

#include <QString>

#include <memory>

class MainWindow;
class ProjectPersistence;
class ProjectStore;
class QApplication;

class QorVideoApp {
 public:
  // Names the process so Qt's per-application folders are
  // $XDG_DATA_HOME/qor-video and $XDG_CONFIG_HOME/qor-video. Call before the
  // QApplication is made.
  static void setIdentity();

  // Runs the start-up sequence. Needs the QApplication; reports nothing.
  explicit QorVideoApp(QApplication& qtApp);
  ~QorVideoApp();

  // The single main window, built on the first call.
  MainWindow& mainWindow();

  // The open document and its controller, alive as long as the application.
  ProjectStore& store() { return *store_; }
  ProjectPersistence& persistence() { return *persistence_; }

 private:
  std::unique_ptr<ProjectStore> store_;
  std::unique_ptr<ProjectPersistence> persistence_;
  std::unique_ptr<MainWindow> window_;
};
