#include "Agent/Account/SignInResult.h"

#include "Agent/Account/QorAccount.h"

#include <QHash>
#include <QStringDecoder>

namespace {

// name -> value of a "a=1&b=2" result text; later names win; pieces without
// a name or a value are skipped; values are percent-decoded, kept raw when
// they do not decode to UTF-8.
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

}  // namespace

SignInResult SignInResult::read(const QString& text, const QDateTime& now) {
  const QHash<QString, QString> pairs = resultPairs(text);
  const bool hasAccess = pairs.contains(QStringLiteral("access_token"));
  const bool hasRefresh = pairs.contains(QStringLiteral("refresh_token"));
  const QString errorKey = pairs.contains(QStringLiteral("error_description"))
                               ? QStringLiteral("error_description")
                               : QStringLiteral("error");

  SignInResult result;
  result.state = pairs.value(QStringLiteral("state"));
  if (pairs.contains(errorKey)) {
    result.kind = Kind::error;
    result.error = pairs.value(errorKey).replace(QLatin1Char('+'), QLatin1Char(' '));
    return result;
  }
  if (!hasAccess && !hasRefresh) return result;
  if (!hasAccess || !hasRefresh) {
    result.kind = Kind::incomplete;
    return result;
  }

  bool ok = false;
  qint64 lifetime = pairs.value(QStringLiteral("expires_in")).toLongLong(&ok);
  if (!ok) lifetime = 3600;
  const QString access = pairs.value(QStringLiteral("access_token"));
  const QJsonObject claims = QorAccount::jwtClaims(access);
  const QJsonValue sub = claims.value(QStringLiteral("sub"));
  const QJsonValue email = claims.value(QStringLiteral("email"));
  result.kind = Kind::signedIn;
  result.session = QorAccountSession{access, pairs.value(QStringLiteral("refresh_token")),
                                     sub.isString() ? sub.toString() : QString(),
                                     email.isString() ? email.toString() : QString(),
                                     QorAccountSession::expiryFor(lifetime, now)};
  return result;
}

QString SignInResult::stateIn(const QString& text) {
  return resultPairs(text).value(QStringLiteral("state"));
}

bool SignInResult::sameState(const QString& received, const QString& expected) {
  if (expected.isEmpty() || received.size() != expected.size()) return false;
  char16_t differ = 0;
  for (qsizetype i = 0; i < expected.size(); ++i)
    differ |= char16_t(received.at(i).unicode() ^ expected.at(i).unicode());
  return differ == 0;
}
