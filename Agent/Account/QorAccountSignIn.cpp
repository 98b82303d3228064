// Browser sign-in of QorAccount: the authorize page opens in the default
// browser, the result comes back to the loopback listener or as a
// "qor-video:" URL, and one time-out per attempt ends an attempt that never
// comes back.

#include "Agent/Account/QorAccount.h"

#include "Agent/Account/QorBackend.h"
#include "Agent/Account/SignInResult.h"
#include "Platform/Desktop/BrowserOpener.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/UserDefaults.h"

#include <QRandomGenerator>

namespace {

const QString kIncomplete = QStringLiteral("Sign-in didn't complete. Try again.");

// 32 random bytes from the system's generator, as URL-safe Base64.
QString newState() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString originOf(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return {};
  return url
      .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString(QUrl::FullyEncoded);
}

}  // namespace

void QorAccount::startGoogleSignIn() {
  // An address with no host would hand the browser a page that cannot load
  // and leave the attempt waiting: refused before anything opens.
  if (!QorBackend::hasAddress()) {
    setLastError(QorBackend::noAddressText(UserDefaults::standard().filePath()));
    return;
  }
  setLastError(std::nullopt);
  setBusy(true);
  QorAnalytics::capture(QStringLiteral("signin_started"));

  const QUrl site = QorBackend::webURL();
  QPointer<QorAccount> self(this);
  loopback_.onFragment = [self](const QString& text) {
    if (self && self->isBusy_) self->applyAuthFragment(text);
  };
  signInState_ = newState();
  loopback_.allowedOrigin = originOf(site);
  loopback_.expectedState = signInState_;
  loopback_.start(options_.ports);

  // The callback page returns the state with the result, by either road,
  // and sends it to the port named here, the one this attempt's listener
  // holds: trying the range in order would hand the result to whoever holds
  // an earlier port. No listener: no port, only the URL-scheme road.
  QUrl callback = site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  callback.setPath(QStringLiteral("/auth/desktop-callback"));
  QString callbackQuery = QStringLiteral("dst=qor-video&state=") + signInState_;
  if (loopback_.isListening())
    callbackQuery += QStringLiteral("&port=") + QString::number(loopback_.port());
  callback.setQuery(callbackQuery);
  QUrl authorize = QorBackend::endpoint(QStringLiteral("/auth/v1/authorize"));
  authorize.setQuery(
      QStringLiteral("provider=google&redirect_to=") +
      QString::fromLatin1(QUrl::toPercentEncoding(callback.toString(QUrl::FullyEncoded))));
  // A new attempt restarts the one timer, so an earlier attempt's time-out
  // can never end this one. Started first: an opener that fails at once
  // ends the attempt, timer and all, before this returns.
  signInTimer_.start(options_.signInTimeout);
  if (options_.openBrowser)
    options_.openBrowser(authorize);
  else
    openInBrowser(authorize, signInState_);
}

QCoro::Task<> QorAccount::openInBrowser(QUrl url, QString state) {
  QPointer<QorAccount> self(this);
  auto opening =
      BrowserOpener::open(std::move(url), {options_.browserOpener, options_.browserSettle});
  const std::optional<QString> failure = co_await opening;
  // Only this attempt, and only while it still waits.
  if (!self || !failure || !isBusy_ || signInState_ != state) co_return;
  signInTimer_.stop();
  loopback_.stop();
  signInState_.clear();
  setBusy(false);
  setLastError(QStringLiteral("qor couldn't open a browser for the sign-in: ") + *failure + u'.');
}

void QorAccount::onSignInTimeout() {
  loopback_.stop();
  signInState_.clear();
  // Also when an earlier session is still there (signing in again): the
  // account views must never stay busy.
  if (!isBusy_) return;
  setBusy(false);
  setLastError(QStringLiteral("Sign-in took too long. Try again."));
}

void QorAccount::handleCallback(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("qor") && scheme != QLatin1String("qor-video")) return;
  if (!isBusy_) return;  // no attempt of ours is waiting for a result
  QString text;
  if (url.hasFragment())
    text = url.fragment(QUrl::FullyEncoded);
  else if (url.hasQuery())
    text = url.query(QUrl::FullyEncoded);
  applyAuthFragment(text);
}

void QorAccount::applyAuthFragment(const QString& text) {
  SignInResult result = SignInResult::read(text, QDateTime::currentDateTimeUtc());
  // Another page or process answering in our place: not this attempt's result.
  if (!SignInResult::sameState(result.state, signInState_)) return;

  if (options_.bringToFront) options_.bringToFront();
  signInTimer_.stop();
  loopback_.stop();
  signInState_.clear();
  setBusy(false);

  switch (result.kind) {
    case SignInResult::Kind::error:
      setLastError(result.error);
      return;
    case SignInResult::Kind::stray:
    case SignInResult::Kind::incomplete:
      setLastError(kIncomplete);
      return;
    case SignInResult::Kind::signedIn:
      setSession(std::move(result.session));
      setLastError(std::nullopt);
      QorAnalytics::capture(QStringLiteral("signin_completed"));
      QorAnalytics::identify(session_->userId);
      return;
  }
}
