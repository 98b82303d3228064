#pragma once
// Assembles one attempt's reply from event-stream lines: the reader state of a
// streamed step. Lines are read by the event-stream field rules
// (EventStreamEvents); an event is taken when its data is a JSON object, whose
// "type" names it. Every other event, event type and delta type is skipped,
// so malformed content never fails a step; an event still open when the body
// ends is never taken.
//
// A delta applies only to a block of its kind: text to "text" blocks, input
// JSON to "tool_use" and "server_tool_use" blocks, thinking and signature to
// "thinking" blocks. Tool input JSON is kept as UTF-16 text until `finish`,
// so an escaped surrogate pair split across two pieces survives.
//
// An "error" event ends the attempt: `takeLine` returns false and `error()`
// holds it; the caller treats the attempt as failed, never as a finished
// reply. Not thread-safe; callbacks run inside `takeLine`.

#include "Agent/Model/EventStreamEvents.h"
#include "Agent/Model/StepResponse.h"
#include "Agent/Model/StreamEventFields.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

class StreamAssembler {
 public:
  struct Callbacks {
    std::function<void(const QString&)> onTextDelta;  // each text piece, as the event carried it
    std::function<void(const QString&)> onToolStart;  // name of each tool call as it begins
  };

  // A mid-stream "error" event: {"type": "error", "error": {"type", "message"}}.
  struct StreamError {
    QString type;  // "overloaded_error", "api_error", ...
    QString message;
    QByteArray raw;  // the event's JSON text
  };

  // Indexes past this are ignored, so a stray index cannot make the reply huge.
  static constexpr qsizetype kMaxBlocks = 1024;

  explicit StreamAssembler(Callbacks callbacks = {});

  // Takes one line (without its ending). Returns false when the line completed
  // an error event.
  bool takeLine(QByteArrayView line);

  const std::optional<StreamError>& error() const { return error_; }
  // True once the stream's "message_stop" event arrived: the reply is complete.
  bool sawMessageStop() const { return sawStop_; }
  // True once any text piece or tool start reached the callbacks.
  bool deliveredAnything() const { return delivered_; }

  // The reply as it stands: tool inputs parsed; empty text, unsigned thinking,
  // empty redacted thinking and blocks without a type dropped.
  AnthropicClient::StepResponse finish() const;

 private:
  // A block with its appended strings held apart, so that appending a delta
  // does not copy the whole text.
  struct Block {
    QJsonObject base;
    QString type;  // base's "type"; empty for a position no start event filled
    std::optional<QString> text, thinking, signature;
    std::optional<QString> partialJson;  // input JSON pieces, joined
  };

  bool takeEvent(QByteArrayView json);
  void onBlockStart(const QJsonObject& event);
  void onBlockDelta(const StreamEventFields& event);
  void onMessageStart(const QJsonObject& event);
  void onMessageDelta(const QJsonObject& event);
  void onError(const QJsonObject& event, QByteArrayView json);

  Callbacks callbacks_;
  EventStreamEvents events_;
  QList<Block> blocks_;
  QString stopReason_ = QStringLiteral("end_turn");
  AnthropicClient::Usage usage_;
  std::optional<StreamError> error_;
  bool delivered_ = false;
  bool sawStop_ = false;
};
