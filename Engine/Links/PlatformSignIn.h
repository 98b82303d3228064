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
