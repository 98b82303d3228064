#pragma once
// The small subset of HTTP/1.1 the loopback MCP endpoint speaks: one request
// per connection, a body whose length is declared up front (no chunked
// bodies), and a response after which the connection closes. Pure functions
// of their arguments: no state, no locks, no input or output; any thread.
//
// Limits of parse():
//   head (request line and headers)  32,768 bytes while its blank line is
//                                     missing; 32,769 or more: 431
//   body                              10,485,760 bytes; more declared: 413
//                                     before any body byte is awaited
//   Transfer-Encoding (any value)     501 "chunked requests not supported"
//   POST without Content-Length       411
// Lines end in CR LF only: a bare LF never ends a line, so a head written
// with bare LFs never completes (the caller's read limits end it).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QJsonObject;

namespace MCPHTTP {

inline constexpr qsizetype kMaxHeadBytes = 32768;
inline constexpr qint64 kMaxBodyBytes = 10 * 1024 * 1024;

struct Request {
  QString method;  // exactly as sent (case kept)
  QString target;  // exactly as sent, query included
  // Lower-cased name -> value trimmed of blanks; a repeated name: the later.
  QHash<QString, QString> headers;
  QByteArray body;  // exactly the declared length

  bool operator==(const Request&) const = default;
  std::optional<QString> header(const QString& lowerName) const;
};

struct ParseOutcome {
  enum class Kind { request, bad, needMore };
  Kind kind = Kind::needMore;
  Request request;         // kind == request
  qsizetype consumed = 0;  // head, blank line and body
  int status = 0;          // kind == bad
  QString reason;          // kind == bad: the status line's reason

  bool operator==(const ParseOutcome&) const = default;
  static ParseOutcome needMore() { return {}; }
  static ParseOutcome bad(int status, const QString& reason);
};

// The bytes received so far on one connection, from its first byte. Each
// call starts from scratch; the cost is the head's length plus a count of
// the body bytes, so calling it after every read of a large body stays
// linear in the body.
ParseOutcome parse(const QByteArray& buffer);

// One complete response: the status line (always HTTP/1.1), Content-Type
// when given, Content-Length, the extra headers in order, "Connection:
// close", the blank line, then the body.
QByteArray response(int status, const QString& reason, const std::optional<QString>& contentType,
                    const QByteArray& body,
                    const QList<QPair<QString, QString>>& extraHeaders = {});

// One server-sent event: "data: " + compact JSON + LF LF.
QByteArray sseEvent(const QJsonObject& message);

// Whether a request carrying this Origin may proceed: none, empty or "null",
// or a URL whose host is localhost (any case), 127.0.0.1 or [::1].
bool originAllowed(const std::optional<QString>& origin);

// Whether the Host header names this server: "127.0.0.1", "localhost" (any
// case) or "[::1]", each followed by ":" and `port`. A request without a
// Host header (an HTTP/1.0 client) passes; browsers always send one, so a
// page whose name was rebound to 127.0.0.1 is refused.
bool hostAllowed(const std::optional<QString>& host, quint16 port);

}  // namespace MCPHTTP
