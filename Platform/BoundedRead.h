#pragma once
// The reading of one network reply within limits, shared by the hosted
// calls (HostedCall), the library's link downloads and the picture-search
// models' install: the caller sends the request, hands the reply to a
// BoundedRead, waits for the reply's finished signal its own way (a
// coroutine, an event loop) and then calls end() and reads why the reply
// stopped, if it was stopped.
//
// What ends a reply early (it is aborted, and dropped() tells why):
// - its head: a status whose body is not kept, with no room for a refusal's
//   body (Dropped::head), or the caller's judge refusing it;
// - a kept body larger than `cap`: announced by Content-Length, or as the
//   bytes come (Dropped::tooLarge);
// - a refusal's body past `refusalBytes` (Dropped::refusalCut);
// - the deadline, for head and body together (Dropped::deadline);
// - the cancel flag, looked at every cancelPollMs and at each read
//   (Dropped::cancelled);
// - a write to the sink that failed (Dropped::writeFailed).
// A kept body is read readBufferBytes at a time, into the sink when there
// is one, else into memory (reserved once when its length is announced).
//
// Thread contract: made, fed and read on the reply's thread; the reply
// outlives it or is aborted first.

#include "Platform/Cancel.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkReply;

class BoundedRead {
 public:
  static constexpr qint64 kReadBufferBytes = 1 << 20;  // Qt's buffer of one reply
  static constexpr int kCancelPollMs = 20;

  enum class Dropped { no, head, tooLarge, refusalCut, deadline, cancelled, writeFailed };

  struct Options {
    qint64 cap = 0;  // bytes of a kept body
    std::chrono::milliseconds deadline{0};
    std::optional<CancelFlag> cancel;
    int cancelPollMs = kCancelPollMs;
    // The statuses whose body is kept; none: 200 to 299.
    std::function<bool(int status)> keeps;
    // A body that is not kept is read to this many bytes at most; 0: the
    // reply is dropped at its head.
    qint64 refusalBytes = 0;
    // Once, when the head has arrived: false drops the reply (Dropped::head).
    std::function<bool(const QNetworkReply&)> judgeHead;
    // Where a kept body goes; none: memory (body()).
    QIODevice* sink = nullptr;
    qint64 readBufferBytes = kReadBufferBytes;  // Qt's buffer, and the most read at once
  };

  BoundedRead(QNetworkReply& reply, Options options);

  // Holds `reply`'s read buffer to `bytes`, so that Qt's HTTP thread reads
  // no further ahead of the reader than that. Qt hands the size to that
  // thread only once the request has started there, and a request with a
  // body (a POST, a PUT) starts a turn of the event loop after it was made:
  // a size set before then never reaches it, and the reply is read off the
  // socket as fast as it comes, into memory, however slowly the reader
  // takes it. So the size is set now, again once the request has started
  // (a queued call runs after Qt's own start) and again when the head
  // arrives. Call it on the reply's thread right after the request is made.
  static void holdReadBuffer(QNetworkReply& reply, qint64 bytes);

  // Appends `bytes` at `data` to a body kept in memory that may grow to
  // `cap`. Past kSmallBodyBytes its room grows in large steps
  // (kBodyStepBytes at first, then doubling, never past the cap), each
  // large enough that the allocator maps it apart and hands it back whole
  // when it is freed: grown the default way, a body leaves every smaller
  // room it outgrew behind in the heap, resident, and a body at its cap
  // costs twice that and more (a worker thread's heap keeps it all).
  // Untouched room is never resident.
  static void appendBody(QByteArray& body, const char* data, qint64 bytes, qint64 cap);
  static constexpr qint64 kSmallBodyBytes = 1LL << 20;
  static constexpr qint64 kBodyStepBytes = 64LL << 20;
  ~BoundedRead();
  BoundedRead(const BoundedRead&) = delete;
  BoundedRead& operator=(const BoundedRead&) = delete;

  // After the reply's finished signal: stops the timers and reads what is
  // left. Call it from outside that signal's emission.
  void end();

  Dropped dropped() const { return state_->dropped; }
  int status() const;
  // Whether the status is one whose body is kept.
  bool kept() const;
  qint64 received() const { return state_->received; }  // bytes of a kept body
  // A kept body read into memory, or the head of a refusal's body.
  QByteArray& body() { return state_->body; }
  QString writeError() const { return state_->writeError; }

 private:
  struct State {
    Dropped dropped = Dropped::no;
    bool headSeen = false;
    qint64 received = 0;
    QByteArray body;
    QString writeError;
  };
  void drop(Dropped why);
  void head();
  void take();

  QNetworkReply& reply_;
  Options options_;
  std::shared_ptr<State> state_;
  QTimer late_;
  QTimer look_;
  QList<QMetaObject::Connection> connections_;
};
