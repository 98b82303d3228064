// Sign-in listener requests: the listener re-reads its whole buffer after
// every piece that arrives and answers the first complete request, so the
// answer must not depend on where the pieces broke. A non-empty result text
// then goes through the sign-in result reader.

#include "Agent/Account/LoopbackAuth.h"
#include "Agent/Account/SignInResult.h"
#include "fuzz/FuzzTargets.h"

#include <optional>

namespace {

// The first answer the listener gives when `request` arrives in pieces.
std::optional<QString> firstAnswer(const QByteArray& request, QorFuzz::ChunkSizes& sizes) {
  QByteArray buffer;
  for (qsizetype at = 0; at < request.size();) {
    const qsizetype n = std::min<qsizetype>(qsizetype(sizes.next()), request.size() - at);
    buffer.append(request.constData() + at, n);
    at += n;
    if (auto text = LoopbackAuth::fragmentFromHTTP(buffer)) return text;
  }
  return std::nullopt;
}

void checkResult(const QString& text) {
  const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
  const SignInResult result = SignInResult::read(text, now);
  QorFuzz::check(result.session.has_value() == (result.kind == SignInResult::Kind::signedIn),
                 "a session comes exactly with a signed-in result");
  if (result.kind == SignInResult::Kind::error)
    QorFuzz::check(!result.error.isEmpty(), "an error result carries its text");
  if (!result.session) return;
  const QDateTime expiresAt = result.session->expiresAt;
  QorFuzz::check(expiresAt.isValid(), "a signed-in session has a valid expiry");
  QorFuzz::check(expiresAt >= now.addSecs(-60) &&
                     expiresAt <= now.addSecs(QorAccountSession::kMaxLifetimeSeconds),
                 "a signed-in session expires within the longest lifetime");
}

}  // namespace

int QorFuzz::signInRequest(const uint8_t* data, size_t size) {
  const QByteArray request =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<QString> whole = LoopbackAuth::fragmentFromHTTP(request);
  ChunkSizes sizes(data, size, 512);
  const std::optional<QString> answer = firstAnswer(request, sizes);
  check(answer == whole, "the answer does not depend on how the request arrived");
  if (whole && !whole->isEmpty()) checkResult(*whole);
  return 0;
}
