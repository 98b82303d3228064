#include "Platform/Web/DevToolsBrowser.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

namespace Web {

namespace {

const QString kLog = QStringLiteral("web");

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A fonts.conf that keeps the system's configuration and adds `folders`.
QByteArray fontConfig(const QStringList& folders) {
  QByteArray text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
      "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
  for (const QString& folder : folders)
    text += "  <dir>" + folder.toHtmlEscaped().toUtf8() + "</dir>\n";
  return text + "</fontconfig>\n";
}

// Removes the profile folder of a stopped browser. Its helper processes can
// outlive it by a moment and still write there, so a folder that cannot be
// removed yet is tried again later, a few times, without blocking.
void removeProfile(const QString& path, int attempt) {
  if (QDir(path).removeRecursively() || attempt >= 8) return;
  if (QCoreApplication* app = QCoreApplication::instance())
    QTimer::singleShot(250, app, [path, attempt] { removeProfile(path, attempt + 1); });
}

}  // namespace

DevToolsBrowser::DevToolsBrowser() = default;

DevToolsBrowser::~DevToolsBrowser() {
  kill();
  if (profile_ && profile_->isValid()) {
    profile_->setAutoRemove(false);
    removeProfile(profile_->path(), 0);
  }
}

bool DevToolsBrowser::needsNoSandbox() { return ::geteuid() == 0; }

QString DevToolsBrowser::findProgram(const QString& preferred) {
  QString program = preferred;
  if (program.isEmpty()) program = qEnvironmentVariable("QOR_CHROMIUM");
  if (program.isEmpty()) program = QStringLiteral("chromium-headless-shell");
  if (program.contains(u'/')) return QFile::exists(program) ? program : QString();
  return QStandardPaths::findExecutable(program);
}

std::unique_ptr<DevToolsBrowser> DevToolsBrowser::start(const BrowserOptions& options,
                                                        QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return std::unique_ptr<DevToolsBrowser>();
  };
  const QString program = findProgram(options.program);
  if (program.isEmpty())
    return fail(QStringLiteral("the headless browser (chromium-headless-shell) is not installed"));
  std::unique_ptr<DevToolsBrowser> browser(new DevToolsBrowser);
  browser->profile_ = std::make_unique<QTemporaryDir>();
  if (!browser->profile_->isValid())
    return fail(QStringLiteral("no temporary folder for the browser profile"));
  const QString profile = browser->profile_->path();
  const QString fontsConf = profile + QStringLiteral("/fonts.conf");
  {
    QFile conf(fontsConf);
    if (!conf.open(QIODevice::WriteOnly) || conf.write(fontConfig(options.fontFolders)) < 0)
      return fail(QStringLiteral("the browser's font configuration could not be written"));
  }

  int toChild[2] = {-1, -1};    // [0] the child's fd 3, [1] ours
  int fromChild[2] = {-1, -1};  // [0] ours, [1] the child's fd 4
  if (::pipe2(toChild, O_CLOEXEC) != 0) return fail(QStringLiteral("no pipe for the browser"));
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    closeFd(toChild[0]);
    closeFd(toChild[1]);
    return fail(QStringLiteral("no pipe for the browser"));
  }

  QStringList args = {QStringLiteral("--headless"),
                      QStringLiteral("--remote-debugging-pipe"),
                      QStringLiteral("--disable-gpu"),
                      QStringLiteral("--hide-scrollbars"),
                      QStringLiteral("--run-all-compositor-stages-before-draw"),
                      QStringLiteral("--force-color-profile=srgb"),
                      QStringLiteral("--mute-audio"),
                      QStringLiteral("--no-first-run"),
                      QStringLiteral("--no-default-browser-check"),
                      QStringLiteral("--disable-extensions"),
                      QStringLiteral("--disable-background-networking"),
                      QStringLiteral("--disable-component-update"),
                      QStringLiteral("--disable-sync"),
                      QStringLiteral("--user-data-dir=") + profile};
  if (needsNoSandbox()) args.append(QStringLiteral("--no-sandbox"));
  args.append(QStringLiteral("about:blank"));

  auto process = std::make_unique<QProcess>();
  process->setProgram(program);
  process->setArguments(args);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FONTCONFIG_FILE"), fontsConf);
  process->setProcessEnvironment(env);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  const int childRead = toChild[0];
  const int childWrite = fromChild[1];
  // In the child, between fork and exec: only async-signal-safe calls. The
  // copies above fd 10 cannot be overwritten by the first dup2.
  process->setChildProcessModifier([childRead, childWrite] {
    const int in = ::fcntl(childRead, F_DUPFD, 10);
    const int out = ::fcntl(childWrite, F_DUPFD, 10);
    if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) ::_exit(127);
    ::close(in);
    ::close(out);
  });
  process->start();
  const bool started = process->waitForStarted(options.startTimeoutMs);
  closeFd(toChild[0]);
  closeFd(fromChild[1]);
  if (!started) {
    closeFd(toChild[1]);
    closeFd(fromChild[0]);
    return fail(QStringLiteral("the headless browser did not start: ") + process->errorString());
  }
  browser->process_ = std::move(process);
  browser->writeFd_ = toChild[1];
  browser->readFd_ = fromChild[0];
  ::fcntl(browser->writeFd_, F_SETFL, ::fcntl(browser->writeFd_, F_GETFL) | O_NONBLOCK);
  ::fcntl(browser->readFd_, F_SETFL, ::fcntl(browser->readFd_, F_GETFL) | O_NONBLOCK);
  DevToolsBrowser* raw = browser.get();
  browser->readNotifier_ = std::make_unique<QSocketNotifier>(raw->readFd_, QSocketNotifier::Read);
  QObject::connect(raw->readNotifier_.get(), &QSocketNotifier::activated, raw,
                   [raw] { raw->readReady(); });
  browser->writeNotifier_ =
      std::make_unique<QSocketNotifier>(raw->writeFd_, QSocketNotifier::Write);
  browser->writeNotifier_->setEnabled(false);
  QObject::connect(raw->writeNotifier_.get(), &QSocketNotifier::activated, raw,
                   [raw] { raw->writeReady(); });
  QObject::connect(raw->process_.get(), &QProcess::finished, raw, [raw] {
    if (!raw->dead_) Log::line(kLog, QStringLiteral("the headless browser ended"));
    raw->kill();
  });
  return browser;
}

bool DevToolsBrowser::isRunning() const {
  return !dead_ && process_ && process_->state() != QProcess::NotRunning;
}

qint64 DevToolsBrowser::processId() const { return process_ ? process_->processId() : 0; }

void DevToolsBrowser::send(const QString& method, const QJsonObject& params,
                           const QString& session) {
  if (dead_) return;
  QJsonObject message{{QStringLiteral("id"), nextId_++},
                      {QStringLiteral("method"), method},
                      {QStringLiteral("params"), params}};
  if (!session.isEmpty()) message.insert(QStringLiteral("sessionId"), session);
  outbox_ += QJsonDocument(message).toJson(QJsonDocument::Compact);
  outbox_ += '\0';
  writeReady();
}

QCoro::Task<DevToolsReply> DevToolsBrowser::call(QString method, QJsonObject params,
                                                 QString session, int timeoutMs) {
  if (dead_) co_return DevToolsReply{{}, QStringLiteral("the browser is not running"), false};
  const int id = nextId_;
  auto promise = std::make_shared<QPromise<DevToolsReply>>();
  promise->start();
  QFuture<DevToolsReply> future = promise->future();
  pending_.insert(id, promise);
  send(method, params, session);
  QPointer<DevToolsBrowser> self(this);
  if (!future.isFinished()) {
    QFutureWatcher<DevToolsReply> watcher;
    watcher.setFuture(future);
    if (!future.isFinished())
      co_await qCoro(&watcher, &QFutureWatcherBase::finished, std::chrono::milliseconds(timeoutMs));
  }
  if (future.isFinished() && future.resultCount() > 0) co_return future.result();
  if (future.isFinished())
    co_return DevToolsReply{{}, QStringLiteral("the browser stopped answering"), false};
  const QString why = method + QStringLiteral(" had no answer within ") +
                      QString::number(timeoutMs) + QStringLiteral(" ms");
  if (self) {
    self->pending_.remove(id);
    Log::line(kLog, why + QStringLiteral("; the browser is stopped"));
    self->kill();
  }
  co_return DevToolsReply{{}, why, true};
}

void DevToolsBrowser::kill() {
  if (dead_ && !process_) return;
  dead_ = true;
  readNotifier_.reset();
  writeNotifier_.reset();
  closeFd(writeFd_);
  closeFd(readFd_);
  if (process_) {
    // Deleted later: kill() may run inside the process's own signal.
    QProcess* process = process_.release();
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(3000);
    }
    process->deleteLater();
  }
  failPending(QStringLiteral("the browser was stopped"));
  emit closed();
}

void DevToolsBrowser::failPending(const QString& why) {
  const auto pending = std::exchange(pending_, {});
  for (const auto& promise : pending) {
    promise->addResult(DevToolsReply{{}, why, false});
    promise->finish();
  }
}

void DevToolsBrowser::writeReady() {
  while (!outbox_.isEmpty() && writeFd_ >= 0) {
    const ssize_t n = ::write(writeFd_, outbox_.constData(), size_t(outbox_.size()));
    if (n > 0) {
      outbox_.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Log::line(kLog, QStringLiteral("the pipe to the browser closed"));
    kill();
    return;
  }
  if (writeNotifier_) writeNotifier_->setEnabled(!outbox_.isEmpty());
}

void DevToolsBrowser::readReady() {
  char buffer[65536];
  for (;;) {
    if (readFd_ < 0) return;
    const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
    if (n > 0) {
      inbox_.append(buffer, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file: the browser is gone. Hand out what arrived first.
    qsizetype end;
    while ((end = inbox_.indexOf('\0')) >= 0) {
      const QByteArray message = inbox_.left(end);
      inbox_.remove(0, end + 1);
      handleMessage(message);
    }
    kill();
    return;
  }
  QPointer<DevToolsBrowser> self(this);
  qsizetype end;
  while (self && (end = inbox_.indexOf('\0')) >= 0) {
    const QByteArray message = inbox_.left(end);
    inbox_.remove(0, end + 1);
    handleMessage(message);
  }
}

void DevToolsBrowser::handleMessage(const QByteArray& message) {
  const QJsonObject object = QJsonDocument::fromJson(message).object();
  if (object.contains(QStringLiteral("id"))) {
    const auto promise = pending_.take(object.value(QStringLiteral("id")).toInt());
    if (!promise) return;
    DevToolsReply reply;
    if (object.contains(QStringLiteral("error"))) {
      reply.error = object.value(QStringLiteral("error"))
                        .toObject()
                        .value(QStringLiteral("message"))
                        .toString(QStringLiteral("protocol error"));
    } else {
      reply.result = object.value(QStringLiteral("result")).toObject();
    }
    promise->addResult(reply);
    promise->finish();
    return;
  }
  const QString method = object.value(QStringLiteral("method")).toString();
  if (method.isEmpty()) return;
  emit event(method, object.value(QStringLiteral("params")).toObject(),
             object.value(QStringLiteral("sessionId")).toString());
}

}  // namespace Web
