#pragma once
// The model client: one streamed Messages request per agent step, and one
// short non-streamed completion, both through the backend's model route.
//
// A step reads the reply line by line as bytes arrive, hands text pieces and
// tool starts to the caller at once, retries busy statuses, dropped or silent
// streams and connection failures (at most four attempts, waits of about 1, 2
// and 4 s), and abandons a stream that stays silent past the silence limit.
// A mid-stream "error" event fails the attempt like the status it stands for,
// and a stream that ends before its "message_stop" counts as dropped.
// Timings come from `AnthropicClient::timing()`.
//
// Limits: a step's stream may carry at most StepLimits::maxReplyBytes (every
// byte of every event counts, so endless text deltas and a line without end
// alike stop there), and a step with a deadline ends there, all attempts
// and waits included; either ends the step with a short ClientError and no
// retry. A refused request's body is read to kMaxRefusalBytes at most, and
// its text is cleaned before it becomes the error.
//
// Requests start at HostedCall::start: no redirect is followed (a 3xx is a
// refused request), so the user's token and the backend's key reach the
// route's own address only, and Qt's read buffer is held to 1 MiB. The
// one-shot answer is read within HostedCall's JSON cap.
//
// Cancellation: raising the CancelSignal ends a call at its next await point
// (at once while it waits) with AnthropicClient::Cancelled; nothing is retried.
// Main thread only.

#include "Agent/Account/ClientError.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Model/ModelTiming.h"
#include "Agent/Model/RetryPolicy.h"
#include "Agent/Model/StepResponse.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QString>

#include <chrono>
#include <functional>

namespace AnthropicClient {

inline constexpr qint64 kMaxReplyBytes = 64LL << 20;    // one step's stream
inline constexpr qint64 kMaxRefusalBytes = 64LL << 10;  // a refused request's body

struct StepLimits {
  qint64 maxReplyBytes = kMaxReplyBytes;
  std::chrono::milliseconds deadline{0};  // the whole step; 0: none
};

struct StepCallbacks {
  std::function<void(const QString&)> onTextDelta;  // each text piece, not the running text
  std::function<void(const QString&)> onToolStart;  // a tool call's name, before its input
  // A retried attempt is about to stream after an earlier attempt of this step
  // had delivered text or tool starts: the caller drops what it showed live,
  // since the new attempt delivers its reply from the beginning.
  std::function<void()> onAttemptRestart;
};

// One streamed model step over `messages` (the wire history, not modified).
// Throws ClientError (the user-facing message), Cancelled, or the route's own
// failure (ClientError "Sign in to use qor ..." when signed out).
QCoro::Task<StepResponse> step(QString system, QJsonArray tools, QJsonArray messages,
                               QString effort, QString model, StepCallbacks callbacks = {},
                               CancelSignal* cancel = nullptr, StepLimits limits = {});

// One question, one plain-text answer (the "text" of every reply block,
// joined). Retries a retryable status once after 0.8 s. Throws ClientError
// ("Request kept failing", "Request failed (<status>)", "Malformed
// response", "The model's reply passed <the JSON cap>, so I stopped it."),
// TransportError when no response came, or Cancelled.
QCoro::Task<QString> complete(QString system, QString user, QString model, qint64 maxTokens,
                              CancelSignal* cancel = nullptr);

}  // namespace AnthropicClient
