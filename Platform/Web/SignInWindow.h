#pragma once
// A browser window in which the user signs in to a website, and the
// capture of the session it leaves: the system's chromium, started on the
// sign-in page with a profile of its own (DevToolsBrowser, not confined),
// so the site's page runs in that browser and never in this process. The
// profile's cookies are read over the DevTools pipe ("Storage.getCookies")
// every `pollMs`; once a cookie named `sessionCookie` with a value is there
// for `cookieDomain` (the domain or one below it), sessionCaptured carries
// every cookie of that domain and nothing is read any more. The user
// closing the window (its last page gone) or the browser ending is closed().
//
// The profile folder ("browser-XXXXXX", 0700) is made in `profileFolder`,
// the caller's private runtime folder: chromium keeps the session's cookies
// there under its fixed key (--password-store=basic), so they are as good
// as plain text and must stay where only this user reads them and nothing
// outlives the session. It is removed on every ending: the window closed,
// the session captured, the browser ended, the application quitting or
// sent SIGTERM. What a crash leaves, the next start sweeps
// (DevToolsBrowser::sweepStaleProfiles). Nothing of the user's own browser
// is read or changed.
//
// As root the browser would run the open web without its sandbox
// (--no-sandbox), so open() refuses then, with a sentence.
//
// Danger: cookies are secrets. Nothing here logs or shows a value; only
// the caller's owner-only file receives them.
//
// Thread contract: main thread only.

#include "Platform/Web/DevToolsBrowser.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

class QTimer;

namespace Web {

struct BrowserCookie {
  QString name;
  QString value;
  QString domain;  // a leading "." for a domain cookie
  QString path;
  double expires = -1;  // seconds since the epoch; -1: ends with the session
  bool secure = false;
  bool httpOnly = false;
  bool hostOnly = false;  // set for the host it came from alone
};

// The cookies as a Netscape cookie file (the format yt-dlp and curl read):
// one tab-separated line each, "#HttpOnly_" before an http-only cookie's
// domain. A cookie whose fields would break a line or a column, or whose
// domain begins with "#" (it would read as a comment, or as another
// domain's http-only line), is left out; an expiry is written in whole
// seconds within 0…kLatestCookieExpiry (0: ends with the session).
inline constexpr qint64 kLatestCookieExpiry = 253402300799;  // 9999-12-31 23:59:59 UTC
QByteArray netscapeCookieFile(const QList<BrowserCookie>& cookies);

// Whether a cookie set for `cookieDomain` ("example.com", ".example.com")
// is one of `domain`'s: the domain itself or one below it.
bool cookieBelongsTo(const QString& cookieDomain, const QString& domain);

struct SignInWindowOptions {
  QString program;  // empty: DevToolsBrowser::findWindowProgram
  // The private folder the profile is made in; empty: the private
  // temporary folder (AppPaths), never the shared one.
  QString profileFolder;
  int startTimeoutMs = 20000;
  int pollMs = 500;
  // Chromium's own headless mode instead of a window (tests on a machine
  // without a display); the page runs the same way.
  bool headless = false;
  // The effective user id the root refusal judges by; -1: this process's
  // (tests running as root stand in for a user with it).
  qint64 effectiveUser = -1;
};

inline const QString kRefusedAsRoot = QStringLiteral(
    "qor is running as root, where the browser would show the open web without its sandbox; "
    "start qor as your own user to sign in");

class SignInWindow : public QObject {
  Q_OBJECT

 public:
  // Opens the window on `page`; none, with `error` set to a sentence for
  // the user, when the browser cannot start or this process runs as root
  // (kRefusedAsRoot).
  static std::unique_ptr<SignInWindow> open(const QUrl& page, const QString& cookieDomain,
                                            const QString& sessionCookie,
                                            const SignInWindowOptions& options, QString* error);
  ~SignInWindow() override;

  // Closes the window, ends the browser and removes its profile; no signal
  // follows.
  void close();
  bool isOpen() const;
  // Whether a page ever showed (a browser that ended before one did could
  // not open its window).
  bool showedPage() const { return sawPage_; }
  // The browser behind the window (tests drive its pages).
  DevToolsBrowser& browser() { return *browser_; }

 signals:
  void sessionCaptured(const QList<BrowserCookie>& cookies);
  void closed();

 private:
  SignInWindow() = default;
  QCoro::Task<> poll();
  void onEvent(const QString& method, const QJsonObject& params);
  void end();
  void endNow();

  std::unique_ptr<DevToolsBrowser> browser_;
  QTimer* timer_ = nullptr;
  QString domain_;
  QString sessionCookie_;
  QString profile_;      // the browser's profile folder
  QSet<QString> pages_;  // the page targets open now
  bool sawPage_ = false;
  bool polling_ = false;
  bool done_ = false;
};

}  // namespace Web
