#pragma once
// One headless browser process (Debian's chromium-headless-shell) driven
// over the DevTools protocol on a pipe: JSON messages ended by a NUL byte,
// commands written to the child's fd 3, replies and events read from its
// fd 4 (--remote-debugging-pipe). No TCP port is opened.
//
// Every call has its own time limit. A browser that lets a call run out
// its limit is taken as hung and killed: the call and every other pending
// call then end with an error, and the browser answers nothing more.
// A browser that closes its pipe is taken as ended the same way; writing to
// it never raises SIGPIPE in this process.
//
// The sandbox stays on, except when this process runs as root (CI
// containers), where Chromium refuses to start with it: then
// --no-sandbox is passed.
//
// The browser has no network. It runs in a network namespace of its own
// with no interface up (`unshare --net`, inside a user namespace of its own
// when this process is not root), where the kernel allows it; in every case
// its proxy goes nowhere, its resolver resolves nothing, WebRTC sends no
// UDP past the proxy, new web contents (pop-ups, target=_blank) are not
// made, and any target the browser opens that start() or createTarget()
// did not ask for is attached paused and closed before it loads. Each of
// its processes may write at most `memoryLimitBytes` of memory
// (RLIMIT_DATA), so a page that allocates without end fails alone.
//
// A browser started with `confined` false is the other kind: a window on
// the user's display that the user browses in (platform sign-in). It has
// the network as the user has it, no namespace, no memory limit, and the
// pages it opens are its own; it is still driven over the pipe, and its
// profile is still a folder of its own, removed after it.
//
// Profiles: each browser's profile is a folder "browser-XXXXXX" in
// `profileFolder`, locked ("qor.lock") while the browser runs and removed
// after it. The first start of a process sweeps the folder of this user's
// profiles that a killed process left (unlocked, older than the process).
//
// Thread contract: main thread only (the pipe is watched by the event
// loop; replies resume the awaiting coroutines there).

#include "Platform/FileSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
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
  // The private folder the profile is made in (the caller's private
  // temporary folder); empty: the system's temporary folder.
  QString profileFolder;
  // The program that puts the browser in its own network namespace; empty:
  // "unshare" on the PATH. When it is missing or the kernel refuses it, the
  // browser starts with the network flags alone.
  QString unshareProgram;
  // The most memory each browser process may write (RLIMIT_DATA).
  qint64 memoryLimitBytes = 2LL << 30;
  // Pages opened with begin-frame control draw only when asked
  // (--enable-begin-frame-control); other pages draw as usual.
  bool beginFrameControl = false;
  // Headless, off the network and running only the pages asked for (see
  // above); false: a window on the display that the user browses in.
  bool confined = true;
  // The page a browser that is not confined opens in its window.
  QString startPage = QStringLiteral("about:blank");
  // A browser that is not confined runs headless all the same (a machine
  // without a display).
  bool headless = false;
};

// How the browser is kept off the network: its own network namespace plus
// the flags, or the flags alone (unshare missing or refused).
enum class NetworkIsolation { OwnNamespace, FlagsOnly };

// A reply: `result` when ok, else `error` (the protocol's message, or why
// there was no reply).
struct DevToolsReply {
  QJsonObject result;
  QString error;
  bool timedOut = false;
  // A reply's long string value (a screenshot's base64), taken out of the
  // message before it is parsed, so that megabytes of picture never pass
  // through the JSON parser and UTF-16: the member's name and its bytes
  // exactly as the message held them. `result` then has that member empty.
  QString liftedKey;
  QByteArray lifted;
  bool ok() const { return error.isEmpty(); }
  // The string member `key` of `result` as Latin-1 bytes, or the lifted
  // value when it is that member.
  QByteArray latin1(const QString& key) const;
};

// Takes the first long string member (at least `atLeast` bytes, without
// escapes) out of the protocol message `message`, leaving the member's
// value empty: the member's name in `key` and the value's bytes returned.
// Nothing is taken (an empty result) from a message without such a member.
QByteArray liftLongString(QByteArray& message, QString* key, qsizetype atLeast);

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
  // Opens a page target at about:blank ("Target.createTarget"); the reply
  // holds its "targetId". Only targets opened here are let run. With
  // `beginFrameControl` (a browser started with it) the page draws a frame
  // only for HeadlessExperimental.beginFrame.
  QCoro::Task<DevToolsReply> createTarget(int timeoutMs, bool beginFrameControl = false);

  // Kills the process; pending and later calls fail. Safe to repeat.
  void kill();
  bool isRunning() const;
  qint64 processId() const;
  // This browser's profile folder ("browser-XXXXXX").
  QString profilePath() const;

  // Whether tests and the bake pass --no-sandbox (true only as root).
  static bool needsNoSandbox();
  // The browser program that start() would run, or empty when none.
  static QString findProgram(const QString& preferred = {});
  // The same for a browser window the user browses in: `preferred`, else
  // $QOR_BROWSER_WINDOW, else chromium on the PATH.
  static QString findWindowProgram(const QString& preferred = {});
  // How this browser was kept off the network.
  NetworkIsolation networkIsolation() const { return isolation_; }
  // The switches that keep every browser off the network.
  static QStringList networkSwitches();
  // Whether start() would put the browser in a network namespace of its
  // own with `unshareProgram` (as BrowserOptions::unshareProgram).
  static bool ownNetworkNamespaceWorks(const QString& unshareProgram = {});

  // Removes from `folder` the profile folders ("browser-XXXXXX") of this
  // user that no browser holds and that were last changed before
  // `olderThan`; anything else is kept. The paths removed.
  static QStringList sweepStaleProfiles(const QString& folder, const QDateTime& olderThan);

 signals:
  // A protocol event; `session` is empty for browser-level events.
  void protocolEvent(const QString& method, const QJsonObject& params, const QString& session);
  // The browser went away (killed, crashed or closed its pipe).
  void closed();

 private:
  DevToolsBrowser();
  void readReady();
  void writeReady();
  void handleMessage(QByteArray message);
  void failPending(const QString& why);
  void judgeTarget(const QString& targetId, const QString& session, bool isNew);

  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QTemporaryDir> profile_;
  std::unique_ptr<FileSystem::FileLock> profileLock_;
  NetworkIsolation isolation_ = NetworkIsolation::FlagsOnly;
  bool confined_ = true;
  // Targets this browser opened, creations in flight, and the targets that
  // appeared meanwhile, judged when they end.
  struct Attached {
    QString targetId;
    QString session;  // the auto-attached session
    bool isNew;       // paused at its start (else it was there before)
  };
  QSet<QString> ownTargets_;
  int creating_ = 0;
  QList<Attached> undecided_;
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
