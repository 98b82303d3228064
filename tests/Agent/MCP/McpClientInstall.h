#pragma once
// The official MCP client for the end-to-end tests: installed with npm, at
// the version the test package pins, into a folder of the build, once for
// all runs (a lock keeps parallel test processes from installing together).
// Where node or npm is missing or the install fails, the tests skip and say
// why.

#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

namespace mcptest {

struct ClientFolder {
  QString path;        // holds node_modules and the client scripts
  QString node;        // the node program
  QString skipReason;  // set when the client cannot run here
};

inline QString pinnedSdkVersion(const QString& packageJson) {
  QFile f(packageJson);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll())
      .object()
      .value("dependencies")
      .toObject()
      .value("@modelcontextprotocol/sdk")
      .toString();
}

inline ClientFolder installMcpClient() {
  ClientFolder folder;
  folder.node = QStandardPaths::findExecutable("node");
  const QString npm = QStandardPaths::findExecutable("npm");
  if (folder.node.isEmpty() || npm.isEmpty()) {
    folder.skipReason = "node or npm is not installed; the real MCP client cannot run";
    return folder;
  }
  const QString source = QStringLiteral(QOR_MCP_CLIENT_SOURCE);
  folder.path = QStringLiteral(QOR_MCP_CLIENT_DIR);
  QDir().mkpath(folder.path);
  QLockFile lock(folder.path + "/.install.lock");
  lock.setStaleLockTime(10 * 60 * 1000);
  if (!lock.lock()) {
    folder.skipReason = "could not lock " + folder.path;
    return folder;
  }
  // Another test process may be running a script from this folder right
  // now: a changed script is written whole beside it and moved over it, so the
  // name never goes missing, and an unchanged one is left alone.
  for (const char* name :
       {"package.json", "stdio-client.mjs", "http-client.mjs", "cancel-client.mjs"}) {
    const QString target = folder.path + "/" + name;
    QFile wanted(source + "/" + name);
    QFile present(target);
    if (!wanted.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = wanted.readAll();
    if (present.open(QIODevice::ReadOnly) && present.readAll() == bytes) continue;
    AtomicFile::write(target, bytes);
  }
  const QString pinned = pinnedSdkVersion(folder.path + "/package.json");
  const QString installed =
      QFile(folder.path + "/node_modules/@modelcontextprotocol/sdk/package.json").exists()
          ? [&] {
              QFile f(folder.path + "/node_modules/@modelcontextprotocol/sdk/package.json");
              f.open(QIODevice::ReadOnly);
              return QJsonDocument::fromJson(f.readAll()).object().value("version").toString();
            }()
          : QString();
  if (!pinned.isEmpty() && installed == pinned) return folder;

  QProcess install;
  install.setWorkingDirectory(folder.path);
  install.start(npm,
                {"install", "--no-audit", "--no-fund", "--ignore-scripts", "--loglevel=error"});
  if (!install.waitForFinished(240000) || install.exitStatus() != QProcess::NormalExit ||
      install.exitCode() != 0) {
    install.kill();
    folder.skipReason = "npm could not install @modelcontextprotocol/sdk " + pinned + ": " +
                        QString::fromUtf8(install.readAllStandardError()).trimmed();
  }
  return folder;
}

// Installed on first use in this process.
inline const ClientFolder& mcpClient() {
  static const ClientFolder folder = installMcpClient();
  return folder;
}

}  // namespace mcptest
