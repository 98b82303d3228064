#pragma once
// The signed-in account: the one place that owns the session, hands out valid
// access tokens (refreshing them when expired) and runs browser sign-in.
//
// The session lives in the secret store (SecretStore) under
// "qor.account.session", never in the plain user defaults; a session left
// there by an older build is moved into the secret store on first load.
// Tokens never reach the log.
//
// Refresh: callers that find the session expired share one refresh request.
// Only a refresh the backend rejects (a 4xx status other than 408 and 429)
// signs the user out; a network failure, a time-out, a server error or a
// malformed reply keeps the session and gives those callers no token.
//
// Sign-in results are applied only while an attempt is in progress (by the
// loopback listener or by a "qor"/"qor-video" URL), and only when they carry
// the attempt's "state": a random value that the sign-in request sends out
// in the callback page's address and the page returns with the result. The
// address also names the port the attempt's listener holds ("port"), so the
// page sends the result there and to no earlier port of the range. Any
// other result changes nothing. The attempt's result with neither token nor
// error ends it with "Sign-in didn't complete. Try again.". A browser that
// cannot be opened (no opener, or one that fails at once) ends the attempt
// at once with a sentence saying why, instead of waiting out the time
// limit. Main thread only, except `signedInFlag`.

#include "Agent/Account/LoopbackAuth.h"
#include "Agent/Account/QorAccountSession.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class SecretStore;

struct QorAccountOptions {
  SecretStore* store = nullptr;                // nullptr: SecretStore::standard()
  QList<quint16> ports = LoopbackAuth::ports;  // sign-in listener candidates
  std::chrono::milliseconds signInTimeout{90000};
  // Hands the authorize page to the browser; nullptr: the desktop's default
  // browser through `browserOpener` (BrowserOpener), whose failure ends the
  // attempt at once with why.
  std::function<void(const QUrl&)> openBrowser = nullptr;
  QString browserOpener = {};                     // the opener program; empty: xdg-open
  std::chrono::milliseconds browserSettle{3000};  // how long a failing opener has to say so
  std::function<void()> bringToFront = nullptr;   // raises the main window; set by the shell
};

class QorAccount : public QObject {
  Q_OBJECT

 public:
  using Session = QorAccountSession;

  using Options = QorAccountOptions;

  static QorAccount& shared();
  // Replaces the process-wide account (app wiring, tests); nullptr makes
  // `shared()` build a default one on next use. The caller keeps ownership.
  static void setShared(QorAccount* account);

  explicit QorAccount(Options options = {}, QObject* parent = nullptr);
  ~QorAccount() override;

  const std::optional<Session>& session() const { return session_; }
  bool isBusy() const { return isBusy_; }
  const std::optional<QString>& lastError() const { return lastError_; }

  // Whether a session is present; readable from any thread.
  static bool signedInFlag() { return signedIn_.load(); }

  // Completes once the stored session has been read.
  QCoro::Task<> loaded();

  // A valid access token, refreshing first when the session has expired;
  // nullopt when signed out or when no fresh token could be had.
  QCoro::Task<std::optional<QString>> freshAccessToken();

  // Forgets the session here and in the secret store; nothing is sent.
  void signOut();

  // Starts a browser sign-in attempt (any earlier attempt and its time-out end).
  // Refused while the backend has no address with a host: lastError says so
  // (QorBackend::noAddressText) and no browser opens.
  void startGoogleSignIn();
  // Reads the backend's address again: an error that said it was missing
  // goes once it is set. Called on QorBackend::kAddressChangedNotice.
  void followBackendAddress();
  // Applies a "qor:" or "qor-video:" URL's result while an attempt runs.
  void handleCallback(const QUrl& url);

  // Claims of a JSON Web Token's payload; empty when unreadable. Unverified.
  static QJsonObject jwtClaims(const QString& token);

  // The listener of the running attempt (closed otherwise).
  const LoopbackAuth& loopback() const { return loopback_; }

 signals:
  void sessionChanged();
  void isBusyChanged();
  void lastErrorChanged();
  void loadFinished();
  void refreshFinished();

 private:
  QCoro::Task<> loadStored();
  QCoro::Task<> refresh();
  void setSession(std::optional<Session> session);
  void setBusy(bool busy);
  void setLastError(std::optional<QString> error);
  void adoptSession(const QJsonObject& reply);  // throws QorBackend::CallError
  void applyAuthFragment(const QString& text);
  void onSignInTimeout();
  QCoro::Task<> openInBrowser(QUrl url, QString state);

  Options options_;
  SecretStore* store_;
  std::optional<Session> session_;
  bool isBusy_ = false;
  std::optional<QString> lastError_;
  LoopbackAuth loopback_;
  QString signInState_;  // the running attempt's "state"; empty when none runs
  QTimer signInTimer_;
  bool loading_ = true;
  bool refreshing_ = false;

  static std::atomic<bool> signedIn_;
};
