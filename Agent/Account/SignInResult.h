#pragma once
// What a browser sign-in result text says. The text is name=value pairs
// joined by "&" (a URL fragment or query, values percent-encoded), from the
// loopback listener or a "qor-video:" URL. Pure: reading changes nothing.

#include "Agent/Account/QorAccountSession.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct SignInResult {
  enum class Kind {
    stray,       // neither token nor error
    error,       // "error_description" (else "error"), with "+" read as spaces
    incomplete,  // one token without the other
    signedIn,    // both tokens: `session` holds the new session
  };

  Kind kind = Kind::stray;
  QString error;                             // Kind::error only
  std::optional<QorAccountSession> session;  // Kind::signedIn only
  QString state;  // "state": the value the sign-in request sent out; empty when absent

  // Reads `text` as received at `now`. The lifetime is "expires_in" read as
  // a decimal integer with an optional sign, 3600 when absent or unreadable;
  // user id and e-mail come from the access token's "sub" and "email" claims.
  static SignInResult read(const QString& text, const QDateTime& now);

  // The "state" value of a result text (decoded as read() does), else empty.
  static QString stateIn(const QString& text);
  // True when `received` is the non-empty `expected`; the time taken does not
  // depend on where the two differ.
  static bool sameState(const QString& received, const QString& expected);
};
