#include "Platform/Desktop/DesktopFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace DesktopFiles {

std::optional<QString> moveToTrash(const QString& path) {
  if (!QFileInfo::exists(path)) return QStringLiteral("The file is no longer there.");
  QFile file(path);
  if (file.moveToTrash()) return std::nullopt;
  const QString reason = file.errorString();
  return reason.isEmpty() ? QStringLiteral("The file could not be moved to the Trash.")
                          : QStringLiteral("The file could not be moved to the Trash: ") + reason;
}

void reveal(const QString& path) {
  const QUrl file = QUrl::fromLocalFile(path);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{file.toString()} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace DesktopFiles
