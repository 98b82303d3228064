#include "Platform/Web/SignInWindow.h"

#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <cmath>

namespace Web {

namespace {

const QString kSignInLog = QStringLiteral("web");

QString bareDomain(const QString& domain) {
  QString d = domain.trimmed().toLower();
  while (d.startsWith(u'.')) d.remove(0, 1);
  return d;
}

// A field that would break the file's lines or columns.
bool fitsALine(const QString& text) {
  for (const QChar c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r' || c.unicode() == 0) return false;
  return true;
}

// Removes a stopped browser's profile. Its helper processes can outlive it
// by a moment and still write there: with `waitMs` the removal is tried
// again here until then (the process is ending), else later from the event
// loop, a few times.
void removeSignInProfile(const QString& path, int waitMs, int attempt = 0) {
  if (path.isEmpty() || QDir(path).removeRecursively()) return;
  for (int waited = 0; waited < waitMs; waited += 50) {
    QThread::msleep(50);
    if (QDir(path).removeRecursively()) return;
  }
  if (waitMs > 0 || attempt >= 8) return;
  if (QCoreApplication* app = QCoreApplication::instance())
    QTimer::singleShot(250, app, [path, attempt] { removeSignInProfile(path, 0, attempt + 1); });
}

// The expiry column: whole seconds, 0 for a session cookie.
qint64 expiryOf(double expires) {
  if (!std::isfinite(expires) || expires <= 0) return 0;
  return expires >= double(kLatestCookieExpiry) ? kLatestCookieExpiry : qint64(expires);
}

BrowserCookie cookieOf(const QJsonObject& o) {
  BrowserCookie c;
  c.name = o.value(QStringLiteral("name")).toString();
  c.value = o.value(QStringLiteral("value")).toString();
  c.domain = o.value(QStringLiteral("domain")).toString();
  c.path = o.value(QStringLiteral("path")).toString(QStringLiteral("/"));
  const bool session = o.value(QStringLiteral("session")).toBool();
  const double expires = o.value(QStringLiteral("expires")).toDouble(-1);
  c.expires = session || !std::isfinite(expires) || expires <= 0 ? -1 : expires;
  c.secure = o.value(QStringLiteral("secure")).toBool();
  c.httpOnly = o.value(QStringLiteral("httpOnly")).toBool();
  c.hostOnly = !c.domain.startsWith(u'.');
  return c;
}

}  // namespace

bool cookieBelongsTo(const QString& cookieDomain, const QString& domain) {
  const QString c = bareDomain(cookieDomain);
  const QString d = bareDomain(domain);
  if (c.isEmpty() || d.isEmpty()) return false;
  return c == d || c.endsWith(u'.' + d);
}

QByteArray netscapeCookieFile(const QList<BrowserCookie>& cookies) {
  QByteArray text = "# Netscape HTTP Cookie File\n";
  for (const BrowserCookie& c : cookies) {
    if (c.name.isEmpty() || c.domain.isEmpty()) continue;
    if (!fitsALine(c.name) || !fitsALine(c.value) || !fitsALine(c.domain) || !fitsALine(c.path))
      continue;
    // Read back as a comment (spaces before it too), or as another
    // domain's http-only line.
    if (c.domain.trimmed().startsWith(u'#')) continue;
    const QString domain = c.hostOnly || c.domain.startsWith(u'.') ? c.domain : u'.' + c.domain;
    const QStringList fields{(c.httpOnly ? QStringLiteral("#HttpOnly_") : QString()) + domain,
                             c.hostOnly ? QStringLiteral("FALSE") : QStringLiteral("TRUE"),
                             c.path.isEmpty() ? QStringLiteral("/") : c.path,
                             c.secure ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                             QString::number(expiryOf(c.expires)),
                             c.name,
                             c.value};
    text += fields.join(u'\t').toUtf8() + '\n';
  }
  return text;
}

std::unique_ptr<SignInWindow> SignInWindow::open(const QUrl& page, const QString& cookieDomain,
                                                 const QString& sessionCookie,
                                                 const SignInWindowOptions& options,
                                                 QString* error) {
  const qint64 user = options.effectiveUser >= 0 ? options.effectiveUser : qint64(::geteuid());
  if (user == 0) {
    Log::line(kSignInLog, QStringLiteral("the sign-in window is refused: running as root"));
    if (error) *error = kRefusedAsRoot;
    return nullptr;
  }
  BrowserOptions browserOptions;
  browserOptions.program = options.program;
  // Never the shared temporary folder: the profile holds the session.
  browserOptions.profileFolder =
      options.profileFolder.isEmpty() ? AppPaths::privateTemporaryFolder() : options.profileFolder;
  if (browserOptions.profileFolder.isEmpty()) {
    if (error) *error = QStringLiteral("there is no private folder for its browser profile");
    return nullptr;
  }
  browserOptions.startTimeoutMs = options.startTimeoutMs;
  browserOptions.confined = false;
  browserOptions.headless = options.headless;
  browserOptions.startPage = page.toString(QUrl::FullyEncoded);
  QString why;
  std::unique_ptr<DevToolsBrowser> browser = DevToolsBrowser::start(browserOptions, &why);
  if (!browser) {
    if (error) *error = why;
    return nullptr;
  }
  std::unique_ptr<SignInWindow> window(new SignInWindow);
  window->browser_ = std::move(browser);
  window->domain_ = cookieDomain;
  window->sessionCookie_ = sessionCookie;
  window->profile_ = window->browser_->profilePath();
  SignInWindow* raw = window.get();
  // Quitting or SIGTERM ends the process without this window's deletion.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, raw,
          [raw] { raw->endNow(); });
  connect(
      &TerminationSignal::instance(), &TerminationSignal::received, raw, [raw] { raw->endNow(); },
      Qt::DirectConnection);
  connect(raw->browser_.get(), &DevToolsBrowser::protocolEvent, raw,
          [raw](const QString& method, const QJsonObject& params, const QString& session) {
            if (session.isEmpty()) raw->onEvent(method, params);
          });
  // Queued: a browser that ends at once (even within the first write
  // below) is told of after open() has handed the window over.
  connect(
      raw->browser_.get(), &DevToolsBrowser::closed, raw, [raw] { raw->end(); },
      Qt::QueuedConnection);
  raw->browser_->send(QStringLiteral("Target.setDiscoverTargets"),
                      {{QStringLiteral("discover"), true}});
  raw->timer_ = new QTimer(raw);
  raw->timer_->setInterval(std::max(50, options.pollMs));
  connect(raw->timer_, &QTimer::timeout, raw, [raw] {
    if (!raw->polling_) raw->poll();
  });
  raw->timer_->start();
  Log::line(kSignInLog, QStringLiteral("a sign-in window opened for ") + cookieDomain);
  return window;
}

SignInWindow::~SignInWindow() { close(); }

bool SignInWindow::isOpen() const { return !done_ && browser_ && browser_->isRunning(); }

void SignInWindow::close() {
  if (done_) return;
  done_ = true;
  if (timer_) timer_->stop();
  if (browser_) {
    browser_->disconnect(this);
    browser_->kill();
  }
  removeSignInProfile(profile_, 0);
}

void SignInWindow::endNow() {
  close();
  // The process ends next: no later attempt would run.
  removeSignInProfile(profile_, 2000);
}

void SignInWindow::end() {
  if (done_) return;
  close();
  emit closed();
}

void SignInWindow::onEvent(const QString& method, const QJsonObject& params) {
  if (done_) return;
  const QJsonObject info = params.value(QStringLiteral("targetInfo")).toObject();
  if (method == QStringLiteral("Target.targetCreated") ||
      method == QStringLiteral("Target.targetInfoChanged")) {
    if (info.value(QStringLiteral("type")).toString() != QStringLiteral("page")) return;
    pages_.insert(info.value(QStringLiteral("targetId")).toString());
    sawPage_ = true;
  } else if (method == QStringLiteral("Target.targetDestroyed")) {
    pages_.remove(params.value(QStringLiteral("targetId")).toString());
    // The user closed the window: its last page went.
    if (sawPage_ && pages_.isEmpty()) end();
  }
}

QCoro::Task<> SignInWindow::poll() {
  if (done_ || !browser_) co_return;
  polling_ = true;
  QPointer<SignInWindow> self(this);
  const DevToolsReply reply = co_await browser_->call(QStringLiteral("Storage.getCookies"), {}, {},
                                                      std::max(2000, 4 * timer_->interval()));
  if (!self) co_return;
  polling_ = false;
  if (done_ || !reply.ok()) co_return;
  QList<BrowserCookie> ours;
  bool session = false;
  for (const QJsonValue& v : reply.result.value(QStringLiteral("cookies")).toArray()) {
    const BrowserCookie c = cookieOf(v.toObject());
    if (!cookieBelongsTo(c.domain, domain_)) continue;
    ours.append(c);
    if (c.name == sessionCookie_ && !c.value.isEmpty()) session = true;
  }
  if (!session) co_return;
  timer_->stop();
  Log::line(
      kSignInLog,
      QStringLiteral("the session for %1 appeared (%2 cookies)").arg(domain_).arg(ours.size()));
  emit sessionCaptured(ours);
}

}  // namespace Web
