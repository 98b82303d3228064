#pragma once
// Software updates. This build has no update framework: new versions of
// qor-video come from the system's package manager, so start() creates no
// updater and a check from the menu says so instead of checking. Main
// thread only.

#include <QObject>

class QWidget;

class UpdateManager : public QObject {
  Q_OBJECT

 public:
  static UpdateManager& shared();

  // Text shown for a user-initiated check.
  static QString noUpdaterMessage();

  // Starts the updater; there is none in this build, so it starts nothing.
  void start();
  bool hasUpdater() const { return false; }

  // A user-initiated check: with no updater, a non-modal note over `parent`
  // that this build has no updater.
  void checkForUpdates(QWidget* parent);
};
