#include "App/UpdateManager.h"

#include <QMessageBox>

UpdateManager& UpdateManager::shared() {
  static UpdateManager manager;
  return manager;
}

QString UpdateManager::noUpdaterMessage() {
  return QStringLiteral(
      "This build has no updater. New versions of qor-video come through your system's "
      "package manager.");
}

void UpdateManager::start() {}

void UpdateManager::checkForUpdates(QWidget* parent) {
  auto* note = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"),
                               noUpdaterMessage(), QMessageBox::Ok, parent);
  note->setObjectName(QStringLiteral("noUpdaterNote"));
  note->setAttribute(Qt::WA_DeleteOnClose);
  note->open();
}
