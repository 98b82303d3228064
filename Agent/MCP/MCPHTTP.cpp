#include "Agent/MCP/MCPHTTP.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <limits>

namespace MCPHTTP {

namespace {

bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimBlanks(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.mid(start, end - start);
}

// An optional single sign, then one or more ASCII digits, within int64.
std::optional<qint64> signedDecimal(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulated as a negative number, whose range is one larger.
  qint64 value = 0;
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}

}  // namespace

std::optional<QString> Request::header(const QString& lowerName) const {
  const auto hit = headers.constFind(lowerName);
  if (hit == headers.constEnd()) return std::nullopt;
  return hit.value();
}

ParseOutcome ParseOutcome::bad(int status, const QString& reason) {
  ParseOutcome o;
  o.kind = Kind::bad;
  o.status = status;
  o.reason = reason;
  return o;
}

ParseOutcome parse(const QByteArray& buffer) {
  const qsizetype blank = buffer.indexOf("\r\n\r\n");
  if (blank < 0) {
    if (buffer.size() > kMaxHeadBytes)
      return ParseOutcome::bad(431, QStringLiteral("Request Header Fields Too Large"));
    return ParseOutcome::needMore();
  }
  const QString head = QString::fromUtf8(buffer.constData(), blank);
  const QStringList lines = head.split(QStringLiteral("\r\n"));
  const ParseOutcome badRequest = ParseOutcome::bad(400, QStringLiteral("Bad Request"));

  const QStringList words = lines.first().split(u' ', Qt::SkipEmptyParts);
  if (words.size() != 3 || !words[2].startsWith(QStringLiteral("HTTP/1."))) return badRequest;
  Request request;
  request.method = words[0];
  request.target = words[1];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) return badRequest;
    request.headers.insert(line.left(colon).toLower(), trimBlanks(line.mid(colon + 1)));
  }
  if (request.headers.contains(QStringLiteral("transfer-encoding")))
    return ParseOutcome::bad(501, QStringLiteral("chunked requests not supported"));

  qint64 length = 0;
  if (const auto declared = request.header(QStringLiteral("content-length"))) {
    const std::optional<qint64> value = signedDecimal(*declared);
    if (!value || *value < 0) return badRequest;
    if (*value > kMaxBodyBytes) return ParseOutcome::bad(413, QStringLiteral("Payload Too Large"));
    length = *value;
  } else if (request.method == u"POST") {
    return ParseOutcome::bad(411, QStringLiteral("Length Required"));
  }
  const qsizetype bodyStart = blank + 4;
  if (buffer.size() - bodyStart < length) return ParseOutcome::needMore();
  request.body = QByteArray(buffer.constData() + bodyStart, qsizetype(length));
  ParseOutcome o;
  o.kind = ParseOutcome::Kind::request;
  o.request = std::move(request);
  o.consumed = bodyStart + qsizetype(length);
  return o;
}

QByteArray response(int status, const QString& reason, const std::optional<QString>& contentType,
                    const QByteArray& body, const QList<QPair<QString, QString>>& extraHeaders) {
  QString head = QStringLiteral("HTTP/1.1 ") + QString::number(status) + u' ' + reason +
                 QStringLiteral("\r\n");
  if (contentType) head += QStringLiteral("Content-Type: ") + *contentType + QStringLiteral("\r\n");
  head +=
      QStringLiteral("Content-Length: ") + QString::number(body.size()) + QStringLiteral("\r\n");
  for (const auto& [name, value] : extraHeaders)
    head += name + QStringLiteral(": ") + value + QStringLiteral("\r\n");
  head += QStringLiteral("Connection: close\r\n\r\n");
  return head.toUtf8() + body;
}

QByteArray sseEvent(const QJsonObject& message) {
  return QByteArrayLiteral("data: ") + QJsonDocument(message).toJson(QJsonDocument::Compact) +
         QByteArrayLiteral("\n\n");
}

bool originAllowed(const std::optional<QString>& origin) {
  if (!origin || origin->isEmpty() || *origin == u"null") return true;
  const QUrl url(*origin, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString host = url.host().toLower();  // brackets of an IPv6 host are dropped
  return host == u"localhost" || host == u"127.0.0.1" || host == u"::1" || host == u"[::1]";
}

bool hostAllowed(const std::optional<QString>& host, quint16 port) {
  if (!host) return true;
  const QString suffix = u':' + QString::number(port);
  const QString lower = host->toLower();
  if (!lower.endsWith(suffix)) return false;
  const QString name = lower.chopped(suffix.size());
  return name == u"127.0.0.1" || name == u"localhost" || name == u"[::1]";
}

}  // namespace MCPHTTP
