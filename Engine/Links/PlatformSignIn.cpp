#include "Engine/Links/PlatformSignIn.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileSystem.h"
#include "Platform/Log.h"
#include "Platform/NotificationHub.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

const QString kSignInLog = QStringLiteral("links");

PlatformSignIn* installedSignIn = nullptr;

bool isPlainId(const QString& id) {
  static const QRegularExpression plain(QStringLiteral("^[a-z0-9][a-z0-9_-]{0,63}$"));
  return plain.match(id).hasMatch();
}

const QString kCopyPrefix = QStringLiteral("fetch-cookies-");

bool isCopyName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^fetch-cookies-[A-Za-z0-9]{6}\\.txt$"));
  return pattern.match(name).hasMatch();
}

}  // namespace

PlatformSignIn::PlatformSignIn(NotificationHub& hub, QString cookiesFolder, QObject* parent)
    : QObject(parent), hub_(hub), cookiesFolder_(std::move(cookiesFolder)) {}

PlatformSignIn::~PlatformSignIn() { closeWindow(); }

QString PlatformSignIn::cookiesFolder() const {
  return cookiesFolder_.isEmpty() ? AppPaths::dataFolder(QStringLiteral("cookies"))
                                  : cookiesFolder_;
}

QString PlatformSignIn::cookieFileIn(const QString& folder, const QString& platformId) {
  if (!isPlainId(platformId)) return {};
  return QDir(folder).filePath(platformId + QStringLiteral(".txt"));
}

QString PlatformSignIn::cookieFile(const QString& platformId) const {
  return cookieFileIn(cookiesFolder(), platformId);
}

QSet<QString> PlatformSignIn::signedIn() const {
  (void)AtomicFile::sweepLeftovers(cookiesFolder());
  QSet<QString> ids;
  const QFileInfoList files =
      QDir(cookiesFolder()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files);
  for (const QFileInfo& f : files)
    if (isPlainId(f.completeBaseName()) && f.size() > 0) ids.insert(f.completeBaseName());
  return ids;
}

bool PlatformSignIn::isWindowOpen() const { return window_ && window_->isOpen(); }

QCoro::Task<bool> PlatformSignIn::request(VideoPlatform platform, QUrl link,
                                          std::chrono::seconds timeout) {
  // Busy, or nothing to sign in with: the waiting request is not touched.
  if (asking_ || !platform.signIn) co_return false;
  const quint64 ticket = ticket_ = ++lastTicket_;
  asking_ = Asking{std::move(platform), std::move(link)};
  timers_ = new QObject(this);
  // QTimer counts whole milliseconds in an int.
  const double ms = std::ceil(std::max(0.0, double(timeout.count()) * 1000 * timeScale_));
  const int wait =
      ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
  QTimer::singleShot(wait, Qt::PreciseTimer, timers_, [this, ticket] { settle(ticket, false); });
  emit askingChanged();
  while (!answers_.contains(ticket)) co_await qCoro(this, &PlatformSignIn::settled);
  co_return answers_.take(ticket);
}

void PlatformSignIn::openWindow() {
  if (!asking_ || window_) return;
  const VideoPlatform::SignIn& page = *asking_->platform.signIn;
  Web::SignInWindowOptions options = windowOptions_;
  if (options.profileFolder.isEmpty()) options.profileFolder = AppPaths::privateTemporaryFolder();
  if (options.profileFolder.isEmpty()) {
    tell(
        QStringLiteral("Couldn't open the sign-in window: there is no private temporary folder "
                       "for its browser profile."));
    settle(ticket_, false);
    return;
  }
  QString why;
  std::unique_ptr<Web::SignInWindow> opened =
      Web::SignInWindow::open(page.url, page.cookieDomain, page.sessionCookie, options, &why);
  if (!opened) {
    QString sentence = QStringLiteral("Couldn't open the sign-in window for ") +
                       asking_->platform.displayName + QStringLiteral(": ") + why + u'.';
    if (why != Web::kRefusedAsRoot &&
        Web::DevToolsBrowser::findWindowProgram(options.program).isEmpty())
      sentence += QStringLiteral(" Install the system's chromium package (apt install chromium).");
    tell(sentence);
    settle(ticket_, false);
    return;
  }
  window_ = opened.release();
  window_->setParent(this);
  const quint64 ticket = ticket_;
  connect(window_, &Web::SignInWindow::sessionCaptured, this, &PlatformSignIn::capture);
  connect(window_, &Web::SignInWindow::closed, this, [this, ticket] {
    if (window_ && !window_->showedPage() && asking_ && ticket == ticket_)
      tell(QStringLiteral("Couldn't open the sign-in window for ") + asking_->platform.displayName +
           QStringLiteral(": the browser ended before it showed the page."));
    settle(ticket, false);
  });
  emit windowChanged();
}

void PlatformSignIn::decline() {
  if (asking_) settle(ticket_, false);
}

std::optional<QString> PlatformSignIn::keepCookies(const QString& folder, const QString& platformId,
                                                   const QList<Web::BrowserCookie>& cookies) {
  const QString file = cookieFileIn(folder, platformId);
  if (file.isEmpty()) return QStringLiteral("the platform has no name a file can carry");
  // The real folder only: a link in its place would take the session
  // elsewhere.
  if (!AppPaths::makeFolder(folder) || !FileSystem::makePrivateFolder(folder))
    return QStringLiteral("the folder ") + folder + QStringLiteral(" could not be made private");
  (void)AtomicFile::sweepLeftovers(folder);
  AtomicFile::WriteOptions options;
  options.ownerOnly = true;
  const AtomicFile::Result result =
      AtomicFile::write(file, Web::netscapeCookieFile(cookies), options);
  if (!result.ok())
    return result.errorText.isEmpty() ? QStringLiteral("it could not be written")
                                      : result.errorText;
  return std::nullopt;
}

QString PlatformSignIn::copyForFetch(const QString& file, QString* error, const QString& folder) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return QString();
  };
  if (!FileSystem::isOwnRegularFile(file))
    return fail(QStringLiteral("the cookie file is not a file of this user"));
  const QString into = folder.isEmpty() ? AppPaths::privateTemporaryFolder() : folder;
  if (into.isEmpty()) return fail(QStringLiteral("there is no private temporary folder"));
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly)) return fail(source.errorString());
  const QByteArray bytes = source.readAll();
  // QTemporaryFile makes the file new (never through a link), 0600.
  QTemporaryFile copy(QDir(into).filePath(kCopyPrefix + QStringLiteral("XXXXXX.txt")));
  copy.setAutoRemove(false);
  if (!copy.open()) return fail(copy.errorString());
  if (copy.write(bytes) != bytes.size() || !copy.flush()) {
    const QString why = copy.errorString();
    copy.remove();
    return fail(why);
  }
  return copy.fileName();
}

QStringList PlatformSignIn::sweepLeftovers(const QString& runtimeFolder) const {
  const QString folder =
      runtimeFolder.isEmpty() ? AppPaths::privateTemporaryFolder() : runtimeFolder;
  QStringList removed;
  if (!folder.isEmpty()) {
    removed += Web::DevToolsBrowser::sweepStaleProfiles(folder, FileSystem::processStart());
    removed += FileSystem::removeLeftovers(
        folder, {kCopyPrefix + u'*', isCopyName, FileSystem::processStart()});
  }
  removed += FileSystem::removeLeftovers(
      cookiesFolder(),
      {QStringLiteral(".qor-save-*"), AtomicFile::isTemporaryName, FileSystem::processStart()});
  if (!removed.isEmpty())
    Log::line(
        kSignInLog,
        QStringLiteral("removed %1 sign-in leftover(s) of a stopped process").arg(removed.size()));
  return removed;
}

void PlatformSignIn::capture(const QList<Web::BrowserCookie>& cookies) {
  if (!asking_) return;
  const VideoPlatform platform = asking_->platform;
  const QString file = cookieFile(platform.id);
  if (std::optional<QString> why = keepCookies(cookiesFolder(), platform.id, cookies)) {
    if (why->endsWith(u'.')) why->chop(1);
    tell(QStringLiteral("Signed in to ") + platform.displayName +
         QStringLiteral(", but qor couldn't keep the session: ") + *why + u'.');
    settle(ticket_, false);
    return;
  }
  Log::line(kSignInLog, QStringLiteral("kept the %1 session in %2 (%3 cookies)")
                            .arg(platform.displayName, file)
                            .arg(cookies.size()));
  emit signedInChanged();
  settle(ticket_, true);
}

void PlatformSignIn::closeWindow() {
  if (!window_) return;
  Web::SignInWindow* window = window_;
  window_ = nullptr;
  window->disconnect(this);
  window->close();
  // Deleted later: this may run inside one of the window's own signals.
  window->deleteLater();
  emit windowChanged();
}

void PlatformSignIn::tell(const QString& sentence) {
  Log::line(kSignInLog, sentence);
  hub_.post(kWhisperTopic, sentence);
}

void PlatformSignIn::settle(quint64 ticket, bool signedIn) {
  if (!asking_ || ticket != ticket_) return;
  closeWindow();
  delete timers_;
  timers_ = nullptr;
  asking_.reset();
  answers_.insert(ticket, signedIn);
  emit askingChanged();
  emit settled(ticket);
}

PlatformSignIn& PlatformSignIn::shared() {
  static PlatformSignIn* application = new PlatformSignIn(NotificationHub::shared());
  return installedSignIn ? *installedSignIn : *application;
}

void PlatformSignIn::setShared(PlatformSignIn* signIn) { installedSignIn = signIn; }
