#pragma once
// Assembles one attempt's reply from event-stream lines: the reader state of a
// streamed step. Only lines beginning "data: " whose JSON is an object are
// taken; every other line, event type and delta type is skipped, so
// malformed content never fails a step.
//
// An "error" event ends the attempt: `takeLine` returns false and `error()`
// holds it; the caller treats the attempt as failed, never as a finished
// reply. Not thread-safe; callbacks run inside `takeLine`.

#include "Agent/Model/StepResponse.h"

#include <QByteArrayView>
#include <QHash>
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

  // Takes one line (without its ending). Returns false after an error event.
  bool takeLine(QByteArrayView line);

  const std::optional<StreamError>& error() const { return error_; }
  // True once the stream's "message_stop" event arrived: the reply is complete.
  bool sawMessageStop() const { return sawStop_; }
  // True once any text piece or tool start reached the callbacks.
  bool deliveredAnything() const { return delivered_; }

  // The reply as it stands: tool inputs parsed, empty blocks dropped.
  AnthropicClient::StepResponse finish() const;

 private:
  // A block with its appended strings held apart, so that appending a delta
  // does not copy the whole text.
  struct Block {
    QJsonObject base;
    std::optional<QString> text, thinking, signature;
  };

  void onBlockStart(const QJsonObject& event);
  void onBlockDelta(const QJsonObject& event);
  void onMessageStart(const QJsonObject& event);
  void onMessageDelta(const QJsonObject& event);
  void onError(const QJsonObject& event, QByteArrayView json);

  Callbacks callbacks_;
  QList<Block> blocks_;
  QHash<qsizetype, QByteArray> partialJson_;
  QString stopReason_ = QStringLiteral("end_turn");
  AnthropicClient::Usage usage_;
  std::optional<StreamError> error_;
  bool delivered_ = false;
  bool sawStop_ = false;
};
