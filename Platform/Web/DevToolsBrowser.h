#pragma once
// One headless browser process (Debian's chromium-headless-shell) driven
// over the DevTools protocol on a pipe: JSON messages ended by a NUL byte,
// commands written to the child's fd 3, replies and events read from its
// fd 4 (--remote-debugging-pipe). No TCP port is opened.
//
// Every call has its own time limit. A browser that lets a call run out
// its limit is taken as hung and killed: the call and every other pending
// call then end with an error, and the browser answers nothing more.
//
// The sandbox stays on, except when this process runs as root (CI
// containers), where Chromium refuses to start with it: then
// --no-sandbox is passed.
//
// Thread contract: main thread only (the pipe is watched by the event
// loop; replies resume the awaiting coroutines there).

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <memory>

class QProcess;
class QSocketNotifier;

namespace Web {

struct BrowserOptions {
  // The browser program; empty: $QOR_CHROMIUM, else chromium-headless-shell
  // on the PATH.
  QString program;
  // Folders of fonts the pages may use besides the system's (added through
  // a FONTCONFIG_FILE that includes the system configuration).
  QStringList fontFolders;
  // How long the browser may take to answer its first call.
  int startTimeoutMs = 15000;
};

// A reply: `result` when ok, else `error` (the protocol's message, or why
// there was no reply).
struct DevToolsReply {
  QJsonObject result;
  QString error;
  bool timedOut = false;
  bool ok() const { return error.isEmpty(); }
};

class DevToolsBrowser : public QObject {
  Q_OBJECT

 public:
  // Starts a browser; none, with `error` set, when it cannot start.
  static std::unique_ptr<DevToolsBrowser> start(const BrowserOptions& options, QString* error);
  ~DevToolsBrowser() override;

  // Sends `method` with `params` to the browser, or to the page session
  // `session`, and waits at most `timeoutMs` for its reply.
  QCoro::Task<DevToolsReply> call(QString method, QJsonObject params = {}, QString session = {},
                                  int timeoutMs = 10000);
  // Sends without waiting for the reply.
  void send(const QString& method, const QJsonObject& params, const QString& session = {});

  // Kills the process; pending and later calls fail. Safe to repeat.
  void kill();
  bool isRunning() const;
  qint64 processId() const;

  // Whether tests and the bake pass --no-sandbox (true only as root).
  static bool needsNoSandbox();
  // The browser program that start() would run, or empty when none.
  static QString findProgram(const QString& preferred = {});

 signals:
  // A protocol event; `session` is empty for browser-level events.
  void event(const QString& method, const QJsonObject& params, const QString& session);
  // The browser went away (killed, crashed or closed its pipe).
  void closed();

 private:
  DevToolsBrowser();
  void readReady();
  void writeReady();
  void handleMessage(const QByteArray& message);
  void failPending(const QString& why);

  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QTemporaryDir> profile_;
  int writeFd_ = -1;
  int readFd_ = -1;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  QByteArray inbox_;
  QByteArray outbox_;
  int nextId_ = 1;
  bool dead_ = false;
  QHash<int, std::shared_ptr<QPromise<DevToolsReply>>> pending_;
};

}  // namespace Web
