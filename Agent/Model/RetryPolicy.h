#pragma once
// Which failed model attempts are retried, how long to wait, and the text the
// user reads when the retries are used up. A step makes at most four attempts
// (the first and three retries); the last failure decides the message.

#include "Agent/Model/ModelTiming.h"

#include <QSet>
#include <QString>

namespace AnthropicClient {

// 429, 500, 502, 503 and 529; no other status is retried.
const QSet<int>& retryableStatuses();

constexpr int kMaxRetries = 3;

// A retryable failure of one attempt.
struct AttemptFailure {
  enum class Kind { Status, Stream, Connection };
  Kind kind;
  int status = 0;  // for Kind::Status
};

// The message when retries are used up, by the last failure's kind.
QString finalMessage(const AttemptFailure& failure);

// "Model request failed (<status>): " and `body` cleaned
// (HostedCall::cleanText: no markup, at most 200 characters).
QString requestFailedMessage(int status, const QString& body);

// Wait before retry `counter` (0, 1, 2): retryUnit * 2^counter plus
// `random01` (in [0, 1)) times the jitter.
std::chrono::milliseconds retryWait(int counter, const Timing& timing, double random01);

// The HTTP status a mid-stream error event stands for, by its error type
// ("overloaded_error" is 529, "api_error" 500, ...); 0 for an unknown type,
// which counts as a dropped stream.
int statusForStreamError(const QString& errorType);

}  // namespace AnthropicClient
