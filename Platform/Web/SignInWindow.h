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
// the caller's private folder, and removed when the window goes; nothing
// of the user's own browser is read or changed.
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
// domain.
QByteArray netscapeCookieFile(const QList<BrowserCookie>& cookies);

// Whether a cookie set for `cookieDomain` ("example.com", ".example.com")
// is one of `domain`'s: the domain itself or one below it.
bool cookieBelongsTo(const QString& cookieDomain, const QString& domain);

struct SignInWindowOptions {
  QString program;        // empty: DevToolsBrowser::findWindowProgram
  QString profileFolder;  // the private folder the profile is made in
  int startTimeoutMs = 20000;
  int pollMs = 500;
  // Chromium's own headless mode instead of a window (tests on a machine
  // without a display); the page runs the same way.
  bool headless = false;
};

class SignInWindow : public QObject {
  Q_OBJECT

 public:
  // Opens the window on `page`; none, with `error` set to a sentence for
  // the user, when the browser cannot start.
  static std::unique_ptr<SignInWindow> open(const QUrl& page, const QString& cookieDomain,
                                            const QString& sessionCookie,
                                            const SignInWindowOptions& options, QString* error);
  ~SignInWindow() override;

  // Closes the window and ends the browser; no signal follows.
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

  std::unique_ptr<DevToolsBrowser> browser_;
  QTimer* timer_ = nullptr;
  QString domain_;
  QString sessionCookie_;
  QSet<QString> pages_;  // the page targets open now
  bool sawPage_ = false;
  bool polling_ = false;
  bool done_ = false;
};

}  // namespace Web
