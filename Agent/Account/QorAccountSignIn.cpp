// Browser sign-in of QorAccount: the authorize page opens in the default
// browser, the result comes back to the loopback listener or as a
// "qor-video:" URL, and one time-out per attempt ends an attempt that never
// comes back.

#include "Agent/Account/QorAccount.h"

#include "Agent/Account/QorBackend.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QDesktopServices>
#include <QStringDecoder>

namespace {

const QString kIncomplete = QStringLiteral("Sign-in didn't complete. Try again.");

// name -> value of a "a=1&b=2" result text; later names win; values are
// percent-decoded, kept raw when they do not decode.
QHash<QString, QString> resultPairs(const QString& text) {
  QHash<QString, QString> pairs;
  for (const QString& piece : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    if (eq <= 0 || eq == piece.size() - 1) continue;
    const QString raw = piece.mid(eq + 1);
    const QByteArray decoded = QByteArray::fromPercentEncoding(raw.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString value = utf8.decode(decoded);
    pairs.insert(piece.left(eq), utf8.hasError() ? raw : value);
  }
  return pairs;
}

QString originOf(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return {};
  return url
      .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString(QUrl::FullyEncoded);
}

}  // namespace

void QorAccount::startGoogleSignIn() {
  setLastError(std::nullopt);
  setBusy(true);
  QorAnalytics::capture(QStringLiteral("signin_started"));

  const QUrl site = QorBackend::webURL();
  QPointer<QorAccount> self(this);
  loopback_.onFragment = [self](const QString& text) {
    if (self && self->isBusy_) self->applyAuthFragment(text);
  };
  loopback_.allowedOrigin = originOf(site);
  loopback_.start(options_.ports);

  QUrl callback = site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  callback.setPath(QStringLiteral("/auth/desktop-callback"));
  callback.setQuery(QStringLiteral("dst=qor-video"));
  QUrl authorize = QorBackend::endpoint(QStringLiteral("/auth/v1/authorize"));
  authorize.setQuery(
      QStringLiteral("provider=google&redirect_to=") +
      QString::fromLatin1(QUrl::toPercentEncoding(callback.toString(QUrl::FullyEncoded))));
  if (options_.openBrowser)
    options_.openBrowser(authorize);
  else
    QDesktopServices::openUrl(authorize);

  // A new attempt restarts the one timer, so an earlier attempt's time-out
  // can never end this one.
  signInTimer_.start(options_.signInTimeout);
}

void QorAccount::onSignInTimeout() {
  loopback_.stop();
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
  const QHash<QString, QString> pairs = resultPairs(text);
  const bool hasAccess = pairs.contains(QStringLiteral("access_token"));
  const bool hasRefresh = pairs.contains(QStringLiteral("refresh_token"));
  const bool hasError = pairs.contains(QStringLiteral("error_description")) ||
                        pairs.contains(QStringLiteral("error"));
  // Stray requests (a page probing the port) carry neither token nor error.
  if (!hasAccess && !hasRefresh && !hasError) return;

  if (options_.bringToFront) options_.bringToFront();
  signInTimer_.stop();
  loopback_.stop();
  setBusy(false);

  if (hasError) {
    QString message =
        pairs.value(QStringLiteral("error_description"), pairs.value(QStringLiteral("error")));
    setLastError(message.replace(QLatin1Char('+'), QLatin1Char(' ')));
    return;
  }
  if (!hasAccess || !hasRefresh) {
    setLastError(kIncomplete);
    return;
  }
  bool ok = false;
  qint64 lifetime = pairs.value(QStringLiteral("expires_in")).toLongLong(&ok);
  if (!ok) lifetime = 3600;
  const QString access = pairs.value(QStringLiteral("access_token"));
  const QJsonObject claims = jwtClaims(access);
  const QJsonValue sub = claims.value(QStringLiteral("sub"));
  const QJsonValue email = claims.value(QStringLiteral("email"));
  Session session{access, pairs.value(QStringLiteral("refresh_token")),
                  sub.isString() ? sub.toString() : QString(),
                  email.isString() ? email.toString() : QString(),
                  Session::expiryFor(lifetime, QDateTime::currentDateTimeUtc())};
  setSession(std::move(session));
  setLastError(std::nullopt);
  QorAnalytics::capture(QStringLiteral("signin_completed"));
  QorAnalytics::identify(session_->userId);
}
