#include "Agent/Account/QorAccountSession.h"

#include <QTimeZone>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMs = 978307200000LL;

}  // namespace

QJsonObject QorAccountSession::toJson() const {
  return {{QStringLiteral("accessToken"), accessToken},
          {QStringLiteral("refreshToken"), refreshToken},
          {QStringLiteral("userId"), userId},
          {QStringLiteral("email"), email},
          {QStringLiteral("expiresAt"),
           double(expiresAt.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0}};
}

QorAccountSession QorAccountSession::fromJson(const JsonReader& r) {
  QorAccountSession s;
  s.accessToken = r.requireString(QStringLiteral("accessToken"));
  s.refreshToken = r.requireString(QStringLiteral("refreshToken"));
  s.userId = r.requireString(QStringLiteral("userId"));
  s.email = r.requireString(QStringLiteral("email"));
  const double seconds = r.requireDouble(QStringLiteral("expiresAt"));
  s.expiresAt =
      QDateTime::fromMSecsSinceEpoch(kReferenceDateMs + qRound64(seconds * 1000.0), Qt::UTC);
  return s;
}

QDateTime QorAccountSession::expiryFor(qint64 expiresIn, const QDateTime& now) {
  return now.addSecs(expiresIn - 60);
}
