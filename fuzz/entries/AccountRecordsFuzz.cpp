// Account records: one JSON object read as the stored session and as a
// token reply of the auth endpoint, both at a fixed moment.

#include "Agent/Account/QorAccountSession.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Json.h"

#include <QJsonDocument>

#include <optional>

namespace {

const QDateTime kNow(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

std::optional<QorAccountSession> readStored(const QJsonObject& json) {
  try {
    return QorAccountSession::fromJson(JsonReader(json), kNow);
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

void checkStoresAndReadsBack(const QorAccountSession& session) {
  const std::optional<QorAccountSession> back = readStored(session.toJson());
  QorFuzz::check(back.has_value(), "a session's stored form reads");
  QorFuzz::check(*back == session, "a session reads back equal from its stored form");
}

}  // namespace

int QorFuzz::accountRecords(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return 0;
  const QJsonObject json = doc.object();
  const QDateTime latest = kNow.addSecs(QorAccountSession::kMaxLifetimeSeconds);

  if (const std::optional<QorAccountSession> stored = readStored(json)) {
    check(stored->expiresAt.isValid(), "a stored session has a valid expiry");
    check(stored->expiresAt >= QorAccountSession::expiredMoment() && stored->expiresAt <= latest,
          "a stored expiry reads within range, an absurd one as expired");
    checkStoresAndReadsBack(*stored);
  }

  if (const std::optional<QorAccountSession> adopted =
          QorAccountSession::fromTokenReply(json, kNow)) {
    check(adopted->expiresAt.isValid(), "an adopted session has a valid expiry");
    check(adopted->expiresAt >= kNow.addSecs(-60) && adopted->expiresAt <= latest,
          "an adopted session expires within the longest lifetime");
    checkStoresAndReadsBack(*adopted);
  }
  return 0;
}
