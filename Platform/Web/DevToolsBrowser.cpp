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
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <utility>

namespace Web {

namespace {

const QString kLog = QStringLiteral("web");
// Replies with a string member this long (pictures) have it lifted out.
constexpr qsizetype kLiftAt = 64 * 1024;

DevToolsReply failedReply(const QString& why, bool timedOut) {
  DevToolsReply reply;
  reply.error = why;
  reply.timedOut = timedOut;
  return reply;
}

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

// When this library was loaded: the process's start, for telling a stale
// profile of an earlier process from one a later process is making.
const QDateTime kProcessStart = QDateTime::currentDateTimeUtc();

const QString kProfilePrefix = QStringLiteral("browser-");
const QString kProfileLock = QStringLiteral("qor.lock");

// The arguments that run a program in a network namespace of its own
// through `unshare`: inside a user namespace of its own that maps this
// user to itself when the process is not root (the kernel lets a user
// make a network namespace only there).
QStringList unshareArguments() {
  if (::geteuid() == 0) return {QStringLiteral("--net")};
  return {QStringLiteral("--user"), QStringLiteral("--map-current-user"), QStringLiteral("--net")};
}

// Whether `unshare` can make the namespaces here: it runs itself inside
// them once. Asked once a process for each program; the answer is logged.
bool unshareWorks(const QString& unshare) {
  static QHash<QString, bool> known;
  const auto it = known.constFind(unshare);
  if (it != known.constEnd()) return *it;
  QProcess probe;
  probe.setProgram(unshare);
  probe.setArguments(unshareArguments() +
                     QStringList{QStringLiteral("--"), unshare, QStringLiteral("--version")});
  probe.setStandardOutputFile(QProcess::nullDevice());
  probe.setProcessChannelMode(QProcess::SeparateChannels);
  probe.start();
  bool works = probe.waitForStarted(5000) && probe.waitForFinished(5000) &&
               probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
  const QString refusal = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
  if (probe.state() != QProcess::NotRunning) {
    probe.kill();
    probe.waitForFinished(1000);
    works = false;
  }
  known.insert(unshare, works);
  if (works)
    Log::line(kLog,
              QStringLiteral("the headless browser runs in a network namespace of its own (") +
                  unshare + u' ' + unshareArguments().join(u' ') + u')');
  else
    Log::line(kLog, QStringLiteral("no network namespace for the headless browser (") + unshare +
                        QStringLiteral(": ") +
                        (refusal.isEmpty() ? QStringLiteral("refused") : refusal) +
                        QStringLiteral("); it runs with its network switches alone"));
  return works;
}

QString unshareProgram(const QString& preferred) {
  return QStandardPaths::findExecutable(preferred.isEmpty() ? QStringLiteral("unshare")
                                                            : preferred);
}

bool isOwnFolder(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// Sweeps each profile folder once a process, at the first browser start
// that uses it.
void sweepOnce(const QString& folder) {
  static QSet<QString> swept;
  if (swept.contains(folder)) return;
  swept.insert(folder);
  const QStringList removed = DevToolsBrowser::sweepStaleProfiles(folder, kProcessStart);
  if (!removed.isEmpty())
    Log::line(kLog, QStringLiteral("removed %1 browser profile(s) a stopped process left in ")
                            .arg(removed.size()) +
                        folder);
}

}  // namespace

DevToolsBrowser::DevToolsBrowser() = default;

DevToolsBrowser::~DevToolsBrowser() {
  kill();
  profileLock_.reset();
  if (profile_ && profile_->isValid()) {
    profile_->setAutoRemove(false);
    removeProfile(profile_->path(), 0);
  }
}

QString DevToolsBrowser::profilePath() const {
  return profile_ && profile_->isValid() ? profile_->path() : QString();
}

bool DevToolsBrowser::needsNoSandbox() { return ::geteuid() == 0; }

QStringList DevToolsBrowser::networkSwitches() {
  return {// Every request goes to a proxy whose name never resolves, loopback
          // included (Chromium lets loopback bypass a proxy unless told).
          QStringLiteral("--proxy-server=http://no-proxy.invalid:9"),
          QStringLiteral("--proxy-bypass-list=<-loopback>"),
          QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
          // WebRTC: no UDP that does not go through the proxy (STUN, TURN).
          QStringLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"),
          // window.open, target=_blank and the like make no web contents.
          QStringLiteral("--block-new-web-contents")};
}

bool DevToolsBrowser::ownNetworkNamespaceWorks(const QString& unshare) {
  const QString program = unshareProgram(unshare);
  return !program.isEmpty() && unshareWorks(program);
}

QStringList DevToolsBrowser::sweepStaleProfiles(const QString& folder, const QDateTime& olderThan) {
  QStringList removed;
  if (folder.isEmpty()) return removed;
  const QDir dir(folder);
  const QFileInfoList entries = dir.entryInfoList({kProfilePrefix + QStringLiteral("??????")},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    const QString path = entry.filePath();
    // Links, other users' folders and folders changed since this process
    // started (another process may be making one) are kept.
    if (entry.isSymLink() || !isOwnFolder(path)) continue;
    if (!(entry.lastModified().toUTC() < olderThan)) continue;
    // A running browser's process holds its profile's lock; a killed
    // one's lock went with it. A folder without a lock file is one whose
    // start was cut short.
    const QString lockPath = QDir(path).filePath(kProfileLock);
    if (QFileInfo::exists(lockPath)) {
      const auto lock = FileSystem::FileLock::tryExclusive(lockPath);
      if (!lock) continue;
    }
    if (QDir(path).removeRecursively()) removed.append(path);
  }
  return removed;
}

QString DevToolsBrowser::findProgram(const QString& preferred) {
  QString program = preferred;
  if (program.isEmpty()) program = qEnvironmentVariable("QOR_CHROMIUM");
  if (program.isEmpty()) program = QStringLiteral("chromium-headless-shell");
  if (program.contains(u'/')) return QFile::exists(program) ? program : QString();
  return QStandardPaths::findExecutable(program);
}

QString DevToolsBrowser::findWindowProgram(const QString& preferred) {
  QString program = preferred;
  if (program.isEmpty()) program = qEnvironmentVariable("QOR_BROWSER_WINDOW");
  if (program.isEmpty()) program = QStringLiteral("chromium");
  if (program.contains(u'/')) return QFile::exists(program) ? program : QString();
  return QStandardPaths::findExecutable(program);
}

std::unique_ptr<DevToolsBrowser> DevToolsBrowser::start(const BrowserOptions& options,
                                                        QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return std::unique_ptr<DevToolsBrowser>();
  };
  const bool confined = options.confined;
  const QString program =
      confined ? findProgram(options.program) : findWindowProgram(options.program);
  if (program.isEmpty())
    return fail(
        confined ? QStringLiteral("the headless browser (chromium-headless-shell) is not installed")
                 : QStringLiteral("the browser (the chromium package) is not installed"));
  const QString profileFolder =
      options.profileFolder.isEmpty() ? QDir::tempPath() : options.profileFolder;
  sweepOnce(profileFolder);
  std::unique_ptr<DevToolsBrowser> browser(new DevToolsBrowser);
  browser->profile_ = std::make_unique<QTemporaryDir>(
      QDir(profileFolder).filePath(kProfilePrefix + QStringLiteral("XXXXXX")));
  if (!browser->profile_->isValid())
    return fail(QStringLiteral("no temporary folder for the browser profile in ") + profileFolder);
  const QString profile = browser->profile_->path();
  {
    const QString lockPath = QDir(profile).filePath(kProfileLock);
    QFile lockFile(lockPath);
    if (lockFile.open(QIODevice::WriteOnly)) lockFile.close();
    browser->profileLock_ = FileSystem::FileLock::tryExclusive(lockPath);
    if (!browser->profileLock_)
      return fail(QStringLiteral("the browser profile could not be locked in ") + profileFolder);
  }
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

  QStringList args = {QStringLiteral("--remote-debugging-pipe"),
                      QStringLiteral("--no-first-run"),
                      QStringLiteral("--no-default-browser-check"),
                      QStringLiteral("--disable-extensions"),
                      QStringLiteral("--disable-background-networking"),
                      QStringLiteral("--disable-component-update"),
                      QStringLiteral("--disable-sync"),
                      QStringLiteral("--user-data-dir=") + profile};
  if (confined) {
    args += {QStringLiteral("--headless"),
             QStringLiteral("--disable-gpu"),
             QStringLiteral("--hide-scrollbars"),
             QStringLiteral("--run-all-compositor-stages-before-draw"),
             QStringLiteral("--force-color-profile=srgb"),
             QStringLiteral("--mute-audio")};
    args += networkSwitches();
  } else {
    // Nothing from the user's own browser: no password store or keyring
    // (the profile is thrown away), no sign-in to the browser itself.
    args += {QStringLiteral("--password-store=basic"), QStringLiteral("--use-mock-keychain"),
             QStringLiteral("--disable-features=Translate,MediaRouter"),
             QStringLiteral("--new-window")};
    if (options.headless) args.append(QStringLiteral("--headless"));
  }
  if (options.beginFrameControl) args.append(QStringLiteral("--enable-begin-frame-control"));
  if (needsNoSandbox()) args.append(QStringLiteral("--no-sandbox"));
  args.append(confined ? QStringLiteral("about:blank") : options.startPage);

  auto process = std::make_unique<QProcess>();
  const QString unshare = confined ? unshareProgram(options.unshareProgram) : QString();
  if (!confined) {
    browser->isolation_ = NetworkIsolation::FlagsOnly;
    process->setProgram(program);
    process->setArguments(args);
  } else if (!unshare.isEmpty() && unshareWorks(unshare)) {
    browser->isolation_ = NetworkIsolation::OwnNamespace;
    process->setProgram(unshare);
    process->setArguments(unshareArguments() + QStringList{QStringLiteral("--"), program} + args);
  } else {
    if (unshare.isEmpty())
      Log::line(kLog, QStringLiteral("no unshare program; the headless browser runs with its "
                                     "network switches alone"));
    browser->isolation_ = NetworkIsolation::FlagsOnly;
    process->setProgram(program);
    process->setArguments(args);
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FONTCONFIG_FILE"), fontsConf);
  process->setProcessEnvironment(env);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  const int childRead = toChild[0];
  const int childWrite = fromChild[1];
  const rlim_t memoryLimit =
      confined && options.memoryLimitBytes > 0 ? rlim_t(options.memoryLimitBytes) : RLIM_INFINITY;
  // In the child, between fork and exec: only async-signal-safe calls. The
  // copies above fd 10 cannot be overwritten by the first dup2. The memory
  // limit is inherited by every process the browser starts.
  process->setChildProcessModifier([childRead, childWrite, memoryLimit] {
    if (memoryLimit != RLIM_INFINITY) {
      const struct rlimit limit = {memoryLimit, memoryLimit};
      if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(126);
    }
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
    return fail((confined ? QStringLiteral("the headless browser did not start: ")
                          : QStringLiteral("the browser did not start: ")) +
                process->errorString());
  }
  browser->process_ = std::move(process);
  browser->confined_ = confined;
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
  // Before anything else reaches a confined browser: every target it opens
  // from now on is attached and held before it loads, and judged
  // (judgeTarget). A window's pages are the user's and run as they come.
  if (confined)
    browser->send(QStringLiteral("Target.setAutoAttach"),
                  {{QStringLiteral("autoAttach"), true},
                   {QStringLiteral("waitForDebuggerOnStart"), true},
                   {QStringLiteral("flatten"), true}});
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
  if (dead_) co_return failedReply(QStringLiteral("the browser is not running"), false);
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
    co_return failedReply(QStringLiteral("the browser stopped answering"), false);
  const QString why = method + QStringLiteral(" had no answer within ") +
                      QString::number(timeoutMs) + QStringLiteral(" ms");
  if (self) {
    self->pending_.remove(id);
    Log::line(kLog, why + QStringLiteral("; the browser is stopped"));
    self->kill();
  }
  co_return failedReply(why, true);
}

QCoro::Task<DevToolsReply> DevToolsBrowser::createTarget(int timeoutMs, bool beginFrameControl) {
  QPointer<DevToolsBrowser> self(this);
  ++creating_;
  const QString method = QStringLiteral("Target.createTarget");
  QJsonObject params{{QStringLiteral("url"), QStringLiteral("about:blank")}};
  if (beginFrameControl) params.insert(QStringLiteral("enableBeginFrameControl"), true);
  const QString noSession;
  DevToolsReply r = co_await call(method, params, noSession, timeoutMs);
  if (!self) co_return r;
  --creating_;
  if (r.ok()) ownTargets_.insert(r.result.value(QStringLiteral("targetId")).toString());
  // Targets that appeared meanwhile: ours run now, the others are closed
  // once no other creation can still claim them.
  const auto undecided = std::exchange(undecided_, {});
  for (const Attached& a : undecided) judgeTarget(a.targetId, a.session, a.isNew);
  co_return r;
}

// A target the browser attached (paused, when it is new): one of ours is
// let run; another one waits while a creation is in flight (it may be
// that one), else it is closed without ever running. The browser's first
// blank page was there before and is closed too, without a word.
void DevToolsBrowser::judgeTarget(const QString& targetId, const QString& session, bool isNew) {
  if (targetId.isEmpty() || dead_) return;
  if (ownTargets_.contains(targetId)) {
    if (!session.isEmpty()) send(QStringLiteral("Runtime.runIfWaitingForDebugger"), {}, session);
    return;
  }
  if (creating_ > 0) {
    undecided_.append({targetId, session, isNew});
    return;
  }
  if (isNew) Log::line(kLog, QStringLiteral("a target the browser opened by itself was closed"));
  send(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), targetId}});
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
    promise->addResult(failedReply(why, false));
    promise->finish();
  }
}

namespace {

// A write to the pipe of a browser that has just ended fails with EPIPE
// instead of raising SIGPIPE, whose default would end this process: the
// signal is blocked on this thread for the write and a pending one taken.
ssize_t writeToBrowser(int fd, const char* data, size_t size) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t n = ::write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    const struct timespec none = {0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

}  // namespace

void DevToolsBrowser::writeReady() {
  while (!outbox_.isEmpty() && writeFd_ >= 0) {
    const ssize_t n = writeToBrowser(writeFd_, outbox_.constData(), size_t(outbox_.size()));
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

QByteArray DevToolsReply::latin1(const QString& key) const {
  if (!liftedKey.isEmpty() && key == liftedKey) return lifted;
  return result.value(key).toString().toLatin1();
}

QByteArray liftLongString(QByteArray& message, QString* key, qsizetype atLeast) {
  if (message.size() < atLeast) return {};
  // Members look like "name":"value"; a name is letters only, and follows
  // the object's opening brace or a comma.
  static const QByteArray kMember("\":\"");
  for (qsizetype at = message.indexOf(kMember); at >= 0; at = message.indexOf(kMember, at + 1)) {
    const qsizetype start = at + kMember.size();
    const qsizetype end = message.indexOf('"', start);
    if (end < 0) return {};
    if (end - start < atLeast) continue;
    // An escape would make the bytes differ from the string's text.
    if (QByteArrayView(message).sliced(start, end - start).contains('\\')) continue;
    qsizetype nameStart = at;
    while (nameStart > 0 && std::isalpha(uchar(message[nameStart - 1]))) --nameStart;
    if (nameStart == at || nameStart < 2 || message[nameStart - 1] != '"' ||
        (message[nameStart - 2] != '{' && message[nameStart - 2] != ','))
      continue;
    if (key) *key = QString::fromLatin1(message.sliced(nameStart, at - nameStart));
    QByteArray value = message.sliced(start, end - start);
    message.remove(start, end - start);
    return value;
  }
  return {};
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
  // Every whole message in the inbox, then what they took removed at once
  // (not one move of the rest after each message).
  QPointer<DevToolsBrowser> self(this);
  const QByteArray inbox = std::exchange(inbox_, {});
  qsizetype from = 0, end;
  while (self && (end = inbox.indexOf('\0', from)) >= 0) {
    handleMessage(inbox.sliced(from, end - from));
    from = end + 1;
  }
  if (self) inbox_.prepend(inbox.sliced(std::min(from, inbox.size())));
}

void DevToolsBrowser::handleMessage(QByteArray message) {
  // A reply holding a picture: its base64 is taken out before parsing.
  QString liftedKey;
  QByteArray lifted;
  if (message.startsWith("{\"id\":")) lifted = liftLongString(message, &liftedKey, kLiftAt);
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
      reply.liftedKey = std::move(liftedKey);
      reply.lifted = std::move(lifted);
    }
    promise->addResult(reply);
    promise->finish();
    return;
  }
  const QString method = object.value(QStringLiteral("method")).toString();
  if (method.isEmpty()) return;
  const QString session = object.value(QStringLiteral("sessionId")).toString();
  if (confined_ && method == QStringLiteral("Target.attachedToTarget") && session.isEmpty()) {
    const QJsonObject params = object.value(QStringLiteral("params")).toObject();
    judgeTarget(params.value(QStringLiteral("targetInfo"))
                    .toObject()
                    .value(QStringLiteral("targetId"))
                    .toString(),
                params.value(QStringLiteral("sessionId")).toString(),
                params.value(QStringLiteral("waitingForDebugger")).toBool());
  }
  emit protocolEvent(method, object.value(QStringLiteral("params")).toObject(),
                     object.value(QStringLiteral("sessionId")).toString());
}

}  // namespace Web
