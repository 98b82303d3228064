#include "Agent/Account/QorAccountSession.h"

#include <algorithm>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMs = 978307200000LL;

}  // namespace

QDateTime QorAccountSession::expiredMoment() {
  return QDateTime::fromMSecsSinceEpoch(kReferenceDateMs, Qt::UTC);
}

QJsonObject QorAccountSession::toJson() const {
  return {{QStringLiteral("accessToken"), accessToken},
          {QStringLiteral("refreshToken"), refreshToken},
          {QStringLiteral("userId"), userId},
          {QStringLiteral("email"), email},
          {QStringLiteral("expiresAt"),
           double(expiresAt.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0}};
}

QorAccountSession QorAccountSession::fromJson(const JsonReader& r, const QDateTime& now) {
  QorAccountSession s;
  s.accessToken = r.requireString(QStringLiteral("accessToken"));
  s.refreshToken = r.requireString(QStringLiteral("refreshToken"));
  s.userId = r.requireString(QStringLiteral("userId"));
  s.email = r.requireString(QStringLiteral("email"));
  const double seconds = r.requireDouble(QStringLiteral("expiresAt"));
  // Judged in seconds, before any conversion: beyond the range, milliseconds
  // would not fit in 64 bits.
  const double latest =
      double(now.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0 + double(kMaxLifetimeSeconds);
  if (!(seconds >= 0 && seconds <= latest))
    s.expiresAt = expiredMoment();
  else
    s.expiresAt =
        QDateTime::fromMSecsSinceEpoch(kReferenceDateMs + qRound64(seconds * 1000.0), Qt::UTC);
  return s;
}

QDateTime QorAccountSession::expiryFor(qint64 expiresIn, const QDateTime& now) {
  return now.addSecs(std::clamp<qint64>(expiresIn, 0, kMaxLifetimeSeconds) - 60);
}

std::optional<QorAccountSession> QorAccountSession::fromTokenReply(const QJsonObject& reply,
                                                                   const QDateTime& now) {
  const QJsonValue access = reply.value(QStringLiteral("access_token"));
  const QJsonValue refresh = reply.value(QStringLiteral("refresh_token"));
  const QJsonValue expiresIn = reply.value(QStringLiteral("expires_in"));
  const QJsonValue user = reply.value(QStringLiteral("user"));
  const QJsonValue id = user.toObject().value(QStringLiteral("id"));
  // toInteger() gives 0 for a fraction or a value outside the 64-bit range,
  // so only a whole 64-bit number compares equal.
  const bool wholeExpiry =
      expiresIn.isDouble() && expiresIn.toDouble() == double(expiresIn.toInteger());
  if (!access.isString() || !refresh.isString() || !wholeExpiry || !user.isObject() ||
      !id.isString())
    return std::nullopt;
  const QJsonValue email = user.toObject().value(QStringLiteral("email"));
  return QorAccountSession{access.toString(), refresh.toString(), id.toString(),
                           email.isString() ? email.toString() : QString(),
                           expiryFor(expiresIn.toInteger(), now)};
}
