#pragma once
// In-app sign-in to a video platform, for links the platform serves only to
// a signed-in viewer. `request` publishes the pending request (`asking`:
// the platform and the link), so the chat shows that platform's sign-in
// card, and waits until the card's answer or the time limit:
//
// - "Sign in to <platform>" (openWindow) opens a browser window on the
//   platform's sign-in page (Web::SignInWindow: the system's chromium with
//   a profile of qor's own in the private temporary folder, removed after).
//   Once the platform's session cookie appears in that profile, every
//   cookie of its domain is written to "cookies/<platform>.txt" in the data
//   folder (Netscape format, 0600, the folder 0700), the window closes and
//   the request answers true. LinkFetch hands that file to yt-dlp.
// - "Not now" (decline), the user closing the window, or the time limit
//   answer false; the window, when open, is closed.
// - A browser that cannot start answers false and tells the chat why in
//   one sentence ("qor.agentWhisper"), naming the package when chromium is
//   not installed; so does a cookie file that cannot be written.
//
// The cookie file is written only into the real cookies folder (a link in
// its place, or at the file's name, is refused) and never handed to yt-dlp
// itself: yt-dlp rewrites the file it is given when it ends (two fetches of
// one platform at once, or a kill during that save, would leave it short),
// so each fetch gets a private copy (copyForFetch) that it removes after.
//
// Leftovers of a killed process (the sign-in browser's profile, with the
// session; a fetch's copy; a cookie file's unfinished write) are removed by
// sweepLeftovers(), which the application calls at its start.
//
// One request waits at a time: another one made meanwhile answers false at
// once and leaves the waiting one alone. `signedIn` is the set of platform
// ids with a cookie file. No cookie's value is ever logged or shown.
//
// The shared instance is the application's; a test installs its own with
// setShared().
//
// Thread contract: main thread.

#include "Engine/Links/VideoPlatform.h"
#include "Platform/Web/SignInWindow.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class NotificationHub;

class PlatformSignIn : public QObject {
  Q_OBJECT

 public:
  struct Asking {
    VideoPlatform platform;
    QUrl link;
  };

  // `cookiesFolder` empty: "cookies" in the data folder.
  explicit PlatformSignIn(NotificationHub& hub, QString cookiesFolder = {},
                          QObject* parent = nullptr);
  ~PlatformSignIn() override;

  // Asks the user to sign in to `platform` for `link`; resumes with whether
  // they did, false after `timeout`.
  virtual QCoro::Task<bool> request(VideoPlatform platform, QUrl link,
                                    std::chrono::seconds timeout);
  // The ids (VideoPlatform::id) of the platforms with a cookie file.
  virtual QSet<QString> signedIn() const;

  // The pending request, or nothing.
  const std::optional<Asking>& asking() const { return asking_; }

  // The card's two answers. openWindow does nothing while nothing is asked
  // or a window is already open.
  void openWindow();
  void decline();
  bool isWindowOpen() const;
  // The window while it is open (tests drive its page).
  Web::SignInWindow* window() const { return window_; }

  // The cookie file of a platform id: empty for an id that is not a plain
  // lower-case name.
  QString cookieFile(const QString& platformId) const;
  QString cookiesFolder() const;
  // The same in another folder.
  static QString cookieFileIn(const QString& folder, const QString& platformId);

  // Writes `cookies` as the platform's cookie file in `folder` (made 0700
  // when missing; the file 0600); the reason, for the user, when it cannot.
  static std::optional<QString> keepCookies(const QString& folder, const QString& platformId,
                                            const QList<Web::BrowserCookie>& cookies);
  // A private copy of the cookie file `file` for one fetch: an owner-only
  // "fetch-cookies-XXXXXX.txt" in `folder` (empty: the private temporary
  // folder), which the caller removes when the fetch ends. Empty, with
  // `error` set, when there is no copy (the file is not this user's
  // regular file, or the copy cannot be written).
  static QString copyForFetch(const QString& file, QString* error, const QString& folder = {});

  // Removes what killed processes left: stale sign-in browser profiles and
  // fetches' cookie copies in `runtimeFolder` (empty: the private temporary
  // folder), unfinished writes in the cookies folder. The paths removed.
  QStringList sweepLeftovers(const QString& runtimeFolder = {}) const;

  // Tests: the browser window's options, and a factor on every time limit.
  void setWindowOptions(Web::SignInWindowOptions options) { windowOptions_ = std::move(options); }
  void setTimeScale(double scale) { timeScale_ = scale; }

  static inline const QString kWhisperTopic = QStringLiteral("qor.agentWhisper");

  // The instance in use: the application's unless setShared() put another
  // (nullptr restores it; not owned).
  static PlatformSignIn& shared();
  static void setShared(PlatformSignIn* signIn);

 signals:
  void askingChanged();
  void signedInChanged();
  void windowChanged();
  // The request numbered `ticket` has its answer in answers_.
  void settled(quint64 ticket);

 private:
  void settle(quint64 ticket, bool signedIn);
  void capture(const QList<Web::BrowserCookie>& cookies);
  void closeWindow();
  void tell(const QString& sentence);

  NotificationHub& hub_;
  QString cookiesFolder_;
  Web::SignInWindowOptions windowOptions_;
  double timeScale_ = 1;
  std::optional<Asking> asking_;
  quint64 ticket_ = 0;  // the waiting request's
  quint64 lastTicket_ = 0;
  QObject* timers_ = nullptr;  // the waiting request's timer; deleted with it
  QPointer<Web::SignInWindow> window_;
  QHash<quint64, bool> answers_;
};
