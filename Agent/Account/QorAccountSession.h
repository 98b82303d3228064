#pragma once
// The signed-in session: both tokens, who the user is and when the access
// token counts as expired. Stored as UTF-8 JSON with exactly the keys
// "accessToken", "refreshToken", "userId", "email" and "expiresAt" (seconds
// since 2001-01-01 00:00:00 UTC, with fraction). Holds secrets: never log it.
//
// Expiry range: every expiry this type makes is a valid time no later than
// `kMaxLifetimeSeconds` after the moment it was made or read. A lifetime or a
// stored expiry outside that range never reaches the date arithmetic: a token
// reply's lifetime is clamped into [0, kMaxLifetimeSeconds], and a stored
// expiry that is absurd (before 2001, or later than the longest lifetime from
// now) reads as expired, so the next token request refreshes the session.

#include "Platform/Json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct QorAccountSession {
  QString accessToken;
  QString refreshToken;
  QString userId;  // empty when the sign-in gave none
  QString email;   // empty when unknown
  QDateTime expiresAt;

  bool operator==(const QorAccountSession&) const = default;

  // The longest access-token lifetime taken from the backend: 366 days.
  static constexpr qint64 kMaxLifetimeSeconds = 366LL * 24 * 60 * 60;
  // The expiry an absurd stored value reads as: 2001-01-01 00:00:00 UTC.
  static QDateTime expiredMoment();

  QJsonObject toJson() const;
  // Throws JsonDecodeError. `now` only judges whether "expiresAt" is absurd.
  static QorAccountSession fromJson(const JsonReader& reader,
                                    const QDateTime& now = QDateTime::currentDateTimeUtc());

  // expiresAt for a token adopted at `now` with a lifetime of `expiresIn`
  // seconds (clamped into [0, kMaxLifetimeSeconds]): renewed from one minute
  // before the server would reject it.
  static QDateTime expiryFor(qint64 expiresIn, const QDateTime& now);

  // The session a token reply of the auth endpoint gives, adopted at `now`:
  // "access_token" and "refresh_token" strings, "expires_in" a whole number of
  // seconds, "user" an object whose "id" is a string ("email" optional).
  // nullopt when any of these is missing or of another type.
  static std::optional<QorAccountSession> fromTokenReply(const QJsonObject& reply,
                                                         const QDateTime& now);
};
