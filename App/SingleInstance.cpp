#include "App/SingleInstance.h"

#include "Platform/Log.h"
#include "Platform/PeerOwner.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

constexpr int kTalkMs = 3000;
constexpr qint64 kLongestMessage = 1 << 20;  // bytes; one launch's arguments

QByteArray message(const QStringList& arguments, const QString& workingFolder) {
  QJsonObject o;
  o.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
  o.insert(QStringLiteral("workingFolder"), workingFolder);
  return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

void log(const QString& text) { Log::line(QStringLiteral("instance"), text); }

}  // namespace

QString SingleInstance::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
         QStringLiteral("/qor-video");
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::socketPath() const {
  return folder_ + QLatin1Char('/') + QLatin1String(kSocketName);
}

bool SingleInstance::secureFolder(const QString& folder, QString* why) {
  auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  QFileInfo info(folder);
  if (!info.exists() && !info.isSymLink()) {
    if (!QDir().mkpath(folder)) return refuse(QStringLiteral("cannot create the folder"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    info = QFileInfo(folder);
  }
  if (info.isSymLink()) return refuse(QStringLiteral("the folder is a link"));
  if (!info.isDir()) return refuse(QStringLiteral("not a folder"));
  if (info.ownerId() != PeerOwner::currentUid())
    return refuse(QStringLiteral("owned by another user"));
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  if (info.permissions() & others) return refuse(QStringLiteral("open to other users"));
  return true;
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments,
                                           const QString& workingFolder) {
  QString why;
  if (!secureFolder(folder_, &why)) {
    log(QStringLiteral("running on its own: %1 (%2)").arg(folder_, why));
    return Role::standalone;
  }
  // Two launches at once: one decides at a time.
  QLockFile lock(folder_ + QStringLiteral("/instance.lock"));
  if (!lock.tryLock(kTalkMs)) return Role::standalone;
  if (handOver(arguments, workingFolder)) return Role::secondary;
  // No one answered: whatever socket file is there is stale.
  QLocalServer::removeServer(socketPath());
  if (!server_.listen(socketPath())) {
    log(QStringLiteral("running on its own: %1").arg(server_.errorString()));
    return Role::standalone;
  }
  return Role::primary;
}

bool SingleInstance::handOver(const QStringList& arguments, const QString& workingFolder) {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(kTalkMs)) return false;
  socket.write(message(arguments, workingFolder));
  if (!socket.waitForBytesWritten(kTalkMs)) return false;
  // The running instance answers once it has taken the arguments.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kTalkMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestMessage) socket->abort();
        return;
      }
      const QJsonObject o = QJsonDocument::fromJson(socket->readLine()).object();
      QStringList arguments;
      for (const QJsonValue& v : o.value(QStringLiteral("arguments")).toArray())
        arguments << v.toString();
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      emit received(arguments, o.value(QStringLiteral("workingFolder")).toString());
    });
  }
}
