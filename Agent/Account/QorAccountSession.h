#pragma once
// The signed-in session: both tokens, who the user is and when the access
// token counts as expired. Stored as UTF-8 JSON with exactly the keys
// "accessToken", "refreshToken", "userId", "email" and "expiresAt" (seconds
// since 2001-01-01 00:00:00 UTC, with fraction). Holds secrets: never log it.

#include "Platform/Json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

struct QorAccountSession {
  QString accessToken;
  QString refreshToken;
  QString userId;  // empty when the sign-in gave none
  QString email;   // empty when unknown
  QDateTime expiresAt;

  bool operator==(const QorAccountSession&) const = default;

  QJsonObject toJson() const;
  static QorAccountSession fromJson(const JsonReader& reader);  // throws JsonDecodeError

  // expiresAt for a token adopted now with a lifetime of `expiresIn` seconds:
  // renewed from one minute before the server would reject it.
  static QDateTime expiryFor(qint64 expiresIn, const QDateTime& now);
};
