#include "Agent/Model/RetryPolicy.h"

#include "Platform/HostedCall.h"

#include <QHash>

#include <cmath>

namespace AnthropicClient {

const QSet<int>& retryableStatuses() {
  static const QSet<int> statuses{429, 500, 502, 503, 529};
  return statuses;
}

QString finalMessage(const AttemptFailure& failure) {
  switch (failure.kind) {
    case AttemptFailure::Kind::Status:
      if (failure.status == 429 || failure.status == 529)
        return QStringLiteral("qor is very busy right now. Give it a few seconds and try again.");
      return QStringLiteral("qor hit a temporary server problem (%1). Try again in a moment.")
          .arg(failure.status);
    case AttemptFailure::Kind::Stream:
      return QStringLiteral(
          "The connection dropped mid-response and retries failed. Check your network and send the "
          "message again.");
    case AttemptFailure::Kind::Connection:
      break;
  }
  return QStringLiteral("Couldn't reach qor's brain. Check your connection and try again.");
}

QString requestFailedMessage(int status, const QString& body) {
  return QStringLiteral("Model request failed (%1): ").arg(status) + HostedCall::cleanText(body);
}

std::chrono::milliseconds retryWait(int counter, const Timing& t, double random01) {
  const double base = double(t.retryUnit.count()) * std::ldexp(1.0, counter);
  return std::chrono::milliseconds(qRound64(base + random01 * double(t.retryJitter.count())));
}

int statusForStreamError(const QString& errorType) {
  static const QHash<QString, int> statuses{
      {QStringLiteral("invalid_request_error"), 400}, {QStringLiteral("authentication_error"), 401},
      {QStringLiteral("billing_error"), 402},         {QStringLiteral("permission_error"), 403},
      {QStringLiteral("not_found_error"), 404},       {QStringLiteral("request_too_large"), 413},
      {QStringLiteral("rate_limit_error"), 429},      {QStringLiteral("api_error"), 500},
      {QStringLiteral("overloaded_error"), 529},
  };
  return statuses.value(errorType, 0);
}

}  // namespace AnthropicClient
