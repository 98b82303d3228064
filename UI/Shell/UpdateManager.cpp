#include "UI/Shell/UpdateManager.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

UpdateManager& UpdateManager::shared() {
  static UpdateManager* manager = new UpdateManager(std::make_unique<PackageManagerUpdater>());
  return *manager;
}

QString UpdateManager::noUpdaterMessage() {
  return QStringLiteral(
      "This build has no updater. New versions of qor-video come through your system's "
      "package manager.");
}

UpdateManager::UpdateManager(std::unique_ptr<Updater> updater, QObject* parent)
    : QObject(parent), updater_(std::move(updater)) {
  reminder_.setSingleShot(true);
  reminder_.setInterval(kReminderMs);
  connect(&reminder_, &QTimer::timeout, this, [this] {
    if (!dismissed_) return;
    dismissed_ = false;
    emit changed();
  });
}

void UpdateManager::start() {
  if (started_) return;
  started_ = true;
  QPointer<UpdateManager> self(this);
  updater_->start([self](Updater::Announcement announcement) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, announcement] {
          if (self) self->announce(announcement);
        },
        Qt::QueuedConnection);
  });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) checkInBackgroundIfDue();
    });
}

void UpdateManager::checkForUpdates(QWidget* parent) {
  if (hasUpdater()) {
    updater_->checkInBackground();
    return;
  }
  auto* note = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"),
                               noUpdaterMessage(), QMessageBox::Ok, parent);
  note->setObjectName(QStringLiteral("noUpdaterNote"));
  note->setAttribute(Qt::WA_DeleteOnClose);
  note->open();
}

void UpdateManager::checkInBackgroundIfDue() {
  if (readyVersion_) return;
  const QDateTime at = now();
  if (lastBackgroundCheck_.isValid() && lastBackgroundCheck_.msecsTo(at) <= kCheckSpacingMs) return;
  lastBackgroundCheck_ = at;
  updater_->checkInBackground();
}

void UpdateManager::hideForNow() {
  dismissed_ = true;
  reminder_.start();  // restarts a pending reminder
  emit changed();
}

void UpdateManager::installNow() {
  if (installNowHandler_) installNowHandler_();
}

void UpdateManager::announce(Updater::Announcement announcement) {
  installNowHandler_ = std::move(announcement.installNow);
  dismissed_ = false;
  readyVersion_ = announcement.version;
  emit changed();
}
