#include "Agent/Model/AnthropicClient.h"

#include "Agent/Account/QorProxy.h"
#include "Agent/Model/EventStreamLines.h"
#include "Agent/Model/MessagesWire.h"
#include "Agent/Model/StreamAssembler.h"
#include "Agent/Model/Wakeup.h"

#include "Platform/BoundedRead.h"
#include "Platform/HostedCall.h"

#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>
#include <optional>

namespace AnthropicClient {

namespace {

using HostedCall::ReplyPtr;

// The most a one-shot completion's reply takes, head and body.
constexpr std::chrono::milliseconds kCompleteDeadline{300'000};

struct AttemptResult {
  std::optional<StepResponse> response;
  AttemptFailure failure{AttemptFailure::Kind::Connection};
};

bool isCancelled(const QPointer<CancelSignal>& cancel) { return cancel && cancel->isCancelled(); }

// The POST of `payload` to the route, with every header of the route and
// `timeout` as the time allowed without a byte. It goes by HostedCall's
// door: no redirect is followed, so the user's token and the key reach the
// route's own address only.
HostedCall::Call buildRequest(const QorProxy::Route& route, std::chrono::milliseconds timeout,
                              const QByteArray& payload) {
  HostedCall::Call call;
  call.url = route.url;
  call.headers = route.headers;
  call.body = payload;
  call.transferTimeout = timeout;
  return call;
}

// Sends the request; a raised CancelSignal aborts the reply, which wakes any wait on it.
ReplyPtr send(const HostedCall::Call& request, const QPointer<CancelSignal>& cancel) {
  ReplyPtr reply = HostedCall::start(request);
  if (cancel)
    QObject::connect(cancel.data(), &CancelSignal::cancelled, reply.get(), &QNetworkReply::abort);
  return reply;
}

std::optional<int> httpStatus(const QNetworkReply& reply) {
  const QVariant v = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!v.isValid()) return std::nullopt;
  return v.toInt();
}

// Suspends until the reply has headers, body bytes or has finished.
QCoro::Task<> news(QNetworkReply* reply) {
  if (reply->isFinished() || reply->bytesAvailable() > 0) co_return;
  Wakeup wakeup;
  wakeup.on(reply, &QNetworkReply::metaDataChanged);
  wakeup.on(reply, &QNetworkReply::readyRead);
  wakeup.on(reply, &QNetworkReply::finished);
  co_await wakeup.wait();
}

// A failure of the connection itself (refused, dropped, timed out), as
// opposed to an HTTP error status.
bool isNetworkLayerError(QNetworkReply::NetworkError e) {
  return e > QNetworkReply::NoError && e < QNetworkReply::ProxyConnectionRefusedError;
}

// Reads a status-200 event stream into a reply; a dropped, silent or
// error-carrying stream is a failed attempt.
QCoro::Task<AttemptResult> readStream(QNetworkReply* reply, const StepCallbacks& callbacks,
                                      QPointer<CancelSignal> cancel, bool& delivered,
                                      qint64 maxBytes) {
  QorProxy::absorb(*reply);
  if (delivered && callbacks.onAttemptRestart) callbacks.onAttemptRestart();

  StreamAssembler assembler({callbacks.onTextDelta, callbacks.onToolStart});
  EventStreamLines lines;
  QElapsedTimer pulse;  // time since the last line
  pulse.start();
  QTimer watchdog;
  const qint64 silenceLimit = timing().silenceLimit.count();
  QObject::connect(&watchdog, &QTimer::timeout, reply, [&] {
    if (pulse.elapsed() <= silenceLimit) return;
    watchdog.stop();
    reply->abort();
  });
  watchdog.start(timing().watchdogTick);

  auto onLine = [&](QByteArrayView line) {
    pulse.restart();
    return assembler.takeLine(line);
  };
  // Bytes are parsed at most one slice per turn of the event loop, so a
  // backlog (the main thread was busy) never stalls it for long.
  constexpr qint64 kReadSlice = 64 * 1024;
  bool errorEvent = false;
  // A stream that announces more than the cap is not read at all.
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  bool tooLong = announced.isValid() && announced.toLongLong() > maxBytes;
  qint64 streamed = 0;
  for (; !tooLong;) {
    // An aborted reply is closed: nothing more to read.
    const QByteArray chunk = reply->isOpen() ? reply->read(kReadSlice) : QByteArray();
    streamed += chunk.size();
    if (streamed > maxBytes) {
      tooLong = true;
      break;
    }
    if (!chunk.isEmpty() && !lines.feed(chunk, onLine)) {
      errorEvent = true;
      break;
    }
    if (isCancelled(cancel)) break;
    if (reply->bytesAvailable() > 0) {
      co_await Wakeup::sleep(std::chrono::milliseconds(0), cancel);
      continue;
    }
    if (reply->isFinished()) {
      if (reply->error() == QNetworkReply::NoError && !lines.finish(onLine)) errorEvent = true;
      break;
    }
    co_await news(reply);
  }
  watchdog.stop();
  delivered = delivered || assembler.deliveredAnything();

  if (isCancelled(cancel)) throw Cancelled();
  if (tooLong) {
    reply->abort();
    throw ClientError(QStringLiteral("The model's reply passed ") + HostedCall::sizeText(maxBytes) +
                      QStringLiteral(", so I stopped it."));
  }
  if (errorEvent) {
    reply->abort();
    const StreamAssembler::StreamError& e = *assembler.error();
    const int status = statusForStreamError(e.type);
    if (status == 0) co_return AttemptResult{std::nullopt, {AttemptFailure::Kind::Stream}};
    if (retryableStatuses().contains(status))
      co_return AttemptResult{std::nullopt, {AttemptFailure::Kind::Status, status}};
    throw ClientError(requestFailedMessage(status, QString::fromUtf8(e.raw)));
  }
  // A reply is complete only with its "message_stop": the network layer can
  // report a connection dropped mid-body as a normal end.
  if (reply->error() != QNetworkReply::NoError || !assembler.sawMessageStop())
    co_return AttemptResult{std::nullopt, {AttemptFailure::Kind::Stream}};
  co_return AttemptResult{assembler.finish(), {}};
}

// The body of a refused request, line by line without separators, until it
// holds more than 300 characters; then the request-failure message.
QCoro::Task<QString> refusalMessage(QNetworkReply* reply, int status,
                                    QPointer<CancelSignal> cancel) {
  QString text;
  EventStreamLines lines;
  auto onLine = [&](QByteArrayView line) {
    text += QString::fromUtf8(line);
    return text.size() <= 300;
  };
  qint64 read = 0;
  for (;;) {
    const QByteArray chunk = reply->isOpen() ? reply->read(kMaxRefusalBytes - read) : QByteArray();
    read += chunk.size();
    if (!chunk.isEmpty() && !lines.feed(chunk, onLine)) break;
    // A body without end, or one long line: its head is enough.
    if (read >= kMaxRefusalBytes) {
      lines.finish(onLine);
      break;
    }
    if (reply->isFinished()) {
      if (isCancelled(cancel)) throw Cancelled();
      if (isNetworkLayerError(reply->error()))
        throw TransportError(reply->error(), reply->errorString());
      lines.finish(onLine);
      break;
    }
    co_await news(reply);
  }
  reply->abort();
  co_return requestFailedMessage(status, text);
}

QCoro::Task<AttemptResult> attempt(const HostedCall::Call& request, const StepCallbacks& callbacks,
                                   QPointer<CancelSignal> cancel, bool& delivered,
                                   const StepLimits& limits, const QDeadlineTimer& overall,
                                   bool& late) {
  ReplyPtr reply = send(request, cancel);
  // The step's deadline aborts the reply wherever it is; the step then
  // reports the deadline.
  QTimer lateTimer;
  lateTimer.setSingleShot(true);
  lateTimer.setTimerType(Qt::PreciseTimer);
  if (!overall.isForever()) {
    QNetworkReply* const r = reply.get();
    QObject::connect(&lateTimer, &QTimer::timeout, r, [r, &late] {
      late = true;
      r->abort();
    });
    lateTimer.start(int(std::clamp<qint64>(overall.remainingTime(), 0, INT_MAX)));
  }
  while (!httpStatus(*reply) && !reply->isFinished() && reply->bytesAvailable() == 0)
    co_await news(reply.get());
  if (isCancelled(cancel)) throw Cancelled();

  const std::optional<int> status = httpStatus(*reply);
  if (!status) {
    if (reply->error() != QNetworkReply::NoError) co_return AttemptResult{};
    throw ClientError(QStringLiteral("No HTTP response"));
  }
  // Awaits stand in statements of their own: g++ 12 mishandles temporaries
  // of a co_await nested in a throw or co_return expression.
  if (*status == 200) {
    AttemptResult result =
        co_await readStream(reply.get(), callbacks, cancel, delivered, limits.maxReplyBytes);
    co_return result;
  }
  if (retryableStatuses().contains(*status)) {
    reply->abort();
    co_return AttemptResult{std::nullopt, {AttemptFailure::Kind::Status, *status}};
  }
  const QString message = co_await refusalMessage(reply.get(), *status, cancel);
  throw ClientError(message);
}

QString mapped(const QorProxy::Route& route, const QString& model) {
  return route.mapModel ? route.mapModel(model) : model;
}

// The answer of a one-shot reply: every block's "text", joined.
QString answerText(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  const QJsonValue content = doc.object().value(QStringLiteral("content"));
  if (!doc.isObject() || !content.isArray())
    throw ClientError(QStringLiteral("Malformed response"));
  QString text;
  for (const QJsonValue& block : content.toArray()) {
    if (!block.isObject()) throw ClientError(QStringLiteral("Malformed response"));
    const QJsonValue piece = block.toObject().value(QStringLiteral("text"));
    if (piece.isString()) text += piece.toString();
  }
  return text;
}

}  // namespace

QCoro::Task<StepResponse> step(QString system, QJsonArray tools, QJsonArray messages,
                               QString effort, QString model, StepCallbacks callbacks,
                               CancelSignal* cancelFlag, StepLimits limits) {
  const QPointer<CancelSignal> cancel(cancelFlag);
  const QorProxy::Route route = co_await QorProxy::messagesRoute();
  if (isCancelled(cancel)) throw Cancelled();
  const QByteArray payload = QJsonDocument(MessagesWire::stepBody(system, tools, messages, effort,
                                                                  model, mapped(route, model)))
                                 .toJson(QJsonDocument::Compact);
  const HostedCall::Call request = buildRequest(route, timing().streamTimeout, payload);

  const QDeadlineTimer overall = limits.deadline.count() > 0
                                     ? QDeadlineTimer(limits.deadline.count())
                                     : QDeadlineTimer(QDeadlineTimer::Forever);
  const auto lateError = [&] {
    const qint64 seconds = std::max<qint64>(1, (limits.deadline.count() + 999) / 1000);
    return ClientError(QStringLiteral("The model did not finish its reply within %1 seconds, so I "
                                      "stopped it.")
                           .arg(seconds));
  };
  bool delivered = false;
  bool late = false;  // the deadline's timer aborted an attempt
  for (int counter = 0;; ++counter) {
    std::optional<AttemptResult> result;
    std::exception_ptr failed;
    try {
      result = co_await attempt(request, callbacks, cancel, delivered, limits, overall, late);
    } catch (...) {
      failed = std::current_exception();
    }
    if (isCancelled(cancel)) throw Cancelled();
    if (late || overall.hasExpired()) throw lateError();
    if (failed) std::rethrow_exception(failed);
    if (result->response) co_return *result->response;
    if (counter == kMaxRetries) throw ClientError(finalMessage(result->failure));
    const std::chrono::milliseconds wait =
        retryWait(counter, timing(), QRandomGenerator::global()->generateDouble());
    co_await Wakeup::sleep(overall.isForever()
                               ? wait
                               : std::min(wait, std::chrono::milliseconds(overall.remainingTime())),
                           cancel);
    if (isCancelled(cancel)) throw Cancelled();
    if (overall.hasExpired()) throw lateError();
  }
}

QCoro::Task<QString> complete(QString system, QString user, QString model, qint64 maxTokens,
                              CancelSignal* cancelFlag) {
  const QPointer<CancelSignal> cancel(cancelFlag);
  const QorProxy::Route route = co_await QorProxy::messagesRoute();
  const QByteArray payload =
      QJsonDocument(MessagesWire::completeBody(system, user, mapped(route, model), maxTokens))
          .toJson(QJsonDocument::Compact);
  const HostedCall::Call request = buildRequest(route, timing().completeTimeout, payload);

  for (int sent = 1;; ++sent) {
    if (isCancelled(cancel)) throw Cancelled();
    ReplyPtr reply = send(request, cancel);
    // The answer is read as it comes, within the JSON cap and a deadline
    // for the whole reply (the time-out above only watches for silence).
    BoundedRead::Options options;
    options.cap = HostedCall::capOf(HostedCall::Kind::json);
    options.deadline = HostedCall::deadlineOf(kCompleteDeadline);
    options.keeps = [](int) { return true; };
    BoundedRead::Dropped dropped = BoundedRead::Dropped::no;
    QByteArray body;
    {
      BoundedRead read(*reply, std::move(options));
      co_await HostedCall::finish(*reply, read);
      dropped = read.dropped();
      body = std::move(read.body());
    }
    if (isCancelled(cancel)) throw Cancelled();
    if (dropped == BoundedRead::Dropped::tooLarge)
      throw ClientError(QStringLiteral("The model's reply passed ") +
                        HostedCall::sizeText(HostedCall::capOf(HostedCall::Kind::json)) +
                        QStringLiteral(", so I stopped it."));
    if (dropped == BoundedRead::Dropped::deadline)
      throw ClientError(
          QStringLiteral("The model did not finish its reply in time, so I "
                         "stopped it."));
    const std::optional<int> status = httpStatus(*reply);
    if ((!status && reply->error() != QNetworkReply::NoError) ||
        isNetworkLayerError(reply->error()))
      throw TransportError(reply->error(), reply->errorString());
    if (status == 200) co_return answerText(body);
    if (status && retryableStatuses().contains(*status)) {
      if (sent == 2) throw ClientError(QStringLiteral("Request kept failing"));
      co_await Wakeup::sleep(timing().completeRetryWait, cancel);
      continue;
    }
    throw ClientError(QStringLiteral("Request failed (%1)").arg(status.value_or(0)));
  }
}

}  // namespace AnthropicClient
