#pragma once
// One call to a hosted service (sound studio, video service, mask route,
// any later one): a POST, PUT or GET whose reply is read within limits and
// handed back as a Result whose error carries the user's sentence.
//
// Limits, each ending the call with one sentence and nothing kept:
// - a byte cap per kind of body (kJsonMaxBytes, kSoundMaxBytes,
//   kPictureMaxBytes, kVideoMaxBytes), checked against the announced
//   Content-Length when the head arrives and against the bytes as they come;
// - an overall deadline for the whole call, head and body, besides Qt's
//   transfer timeout (which only watches for silence: a drip of one byte
//   every few seconds never trips it);
// - a body shorter than its Content-Length (a dropped connection) is
//   refused, never taken for the whole reply;
// - the caller's CancelFlag, looked at every kCancelPollMs;
// - a non-2xx reply's body is read to kErrorBodyMaxBytes at most, then the
//   reply is dropped: the caller gets the status and that head of the body.
// The reading is Platform/BoundedRead's. Qt's read buffer is
// kReadBufferBytes from the first byte, whatever the verb, so a streamed
// reply holds about that much and a body kept in memory about its cap; no
// redirect is followed unless the call asks (a 3xx is the answer, and the
// headers the call carries go nowhere else). A body bound for a file is
// streamed to "<target>.part" beside the target as it arrives and renamed
// over the target only once it is whole (and the caller's check accepted
// it); on any failure the ".part" is removed.
//
// Service texts (an "error" field, a transport's description) go through
// cleanText() before they become a sentence: markup stripped, white space
// folded, at most kErrorTextLimit characters.
//
// A body of HostedUpload::kSmallestBody bytes or more held in memory, on a
// call that neither looks at the head nor follows redirects, is sent by
// HostedUpload (libcurl, from the thread writing the socket) within the same
// limits and with the same sentences; every other call goes by Qt's manager.
//
// Main thread: send() runs on a thread with an event loop and resumes there
// (the one QNetworkAccessManager of that thread); the acceptance check of a
// file body runs on the thread pool.

#include "Platform/BoundedRead.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace HostedCall {

enum class Kind { json, sound, picture, video };

inline constexpr qint64 kJsonMaxBytes = 8LL << 20;         // 8 MiB
inline constexpr qint64 kSoundMaxBytes = 256LL << 20;      // 256 MiB
inline constexpr qint64 kPictureMaxBytes = 256LL << 20;    // 256 MiB
inline constexpr qint64 kVideoMaxBytes = 4LL << 30;        // 4 GiB
inline constexpr qint64 kErrorBodyMaxBytes = 128LL << 10;  // a refusal's body: 128 KiB
inline constexpr qint64 kReadBufferBytes = BoundedRead::kReadBufferBytes;  // of one reply
inline constexpr int kCancelPollMs = BoundedRead::kCancelPollMs;
inline constexpr int kErrorTextLimit = 200;  // characters of a cleaned service text

// The caps and the deadline every call obeys. The defaults are the
// constants above; tests shrink them so that attacks end in seconds.
struct Limits {
  qint64 jsonBytes = kJsonMaxBytes;
  qint64 soundBytes = kSoundMaxBytes;
  qint64 pictureBytes = kPictureMaxBytes;
  qint64 videoBytes = kVideoMaxBytes;
  qint64 errorBodyBytes = kErrorBodyMaxBytes;
  // Set: no call runs longer, whatever its own deadline (tests).
  std::optional<std::chrono::milliseconds> deadline;
};
// Replaces the limits for the rest of the process (tests); main thread.
void setLimits(const Limits& limits);
const Limits& limits();
qint64 capOf(Kind kind);
// `wanted`, lowered to limits().deadline when that is set.
std::chrono::milliseconds deadlineOf(std::chrono::milliseconds wanted);

struct Call {
  QByteArray method = "POST";  // "POST", "PUT" or "GET"
  QUrl url;
  QMap<QString, QString> headers;  // raw headers, in name order
  QByteArray contentType;          // sent as "Content-Type" when not empty
  QByteArray body;                 // POST and PUT
  // Instead of `body`: read while sending, opened by the caller; kept alive
  // as long as the network layer holds the reply.
  std::shared_ptr<QIODevice> bodyDevice;
  Kind kind = Kind::json;
  // The whole call, head and body.
  std::chrono::milliseconds deadline{300'000};
  // Qt's own watch: the reply may go this long without a byte.
  std::chrono::milliseconds transferTimeout{120'000};
  CancelFlag cancel;
  // Who answers, for the sentences: "the sound studio".
  QString service = QStringLiteral("the service");
  // Not empty: a 2xx body goes to this file (through "<file>.part").
  QString file;
  // For a body bound for `file`: looks at the whole "<file>.part" (blocking,
  // on the thread pool) and returns why it is refused, or nothing.
  std::function<std::optional<QString>(const QString& part, CancelFlag cancel)> acceptFile;
  // Called once with the reply when its head has arrived (the run token).
  std::function<void(const QNetworkReply&)> onHead;
  // Redirects are never followed unless this is set, and then only one, to
  // the same scheme, host and port (never to another place, which would get
  // the call's headers and body).
  bool followRedirects = false;
};

struct Reply {
  int status = 0;
  QByteArray contentType;  // the "Content-Type" header, empty when missing
  // 2xx without `file`: the whole body. Otherwise: at most
  // limits().errorBodyBytes of it (bodyCut tells whether more was sent).
  QByteArray body;
  bool bodyCut = false;
  QString file;  // 2xx with `file`: the kept file
  bool ok() const { return status >= 200 && status <= 299; }
};

// Owns a reply and releases it with deleteLater(), which is safe while one
// of its signals is still being delivered. For the clients that read a
// reply of their own (a stream of events) on network().
struct DeleteLater {
  void operator()(QObject* o) const {
    if (o) o->deleteLater();
  }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// Starts `call` on network() by the rules every call to a hosted service
// keeps, and hands the reply to the caller, who reads it (a stream of
// events, read line by line as it arrives): the method, headers, type and
// body (or bodyDevice), Qt's transfer timeout, Qt's read buffer held to
// kReadBufferBytes from the first byte (BoundedRead::holdReadBuffer) and no
// redirect followed unless followRedirects: a 3xx is the reply's status,
// and the token and key the call carries never go where it points. The
// other fields (caps, deadline, file) are send()'s and are not looked at.
// send() starts its calls by Qt's manager here.
ReplyPtr start(const Call& call);

// Sends `call`. An HTTP answer of any status is a Reply; the error (a
// QorError of kind hostedFailed) is for no answer, a limit, a cut body, a
// refused or unwritable file, or the cancel ("…stopped…": callers that
// throw on cancel look at their flag first).
QCoro::Task<Result<Reply>> send(Call call);

// Waits for `reply` to finish and ends `read` (made on it before), then
// leaves the finished signal's emission: an abort emits it from within
// abort() (itself inside a slot of the reply or a timer), and that emission
// returns before the reply, the timers or the manager may go. Every
// coroutine that reads a reply through a BoundedRead ends it here.
QCoro::Task<> finish(QNetworkReply& reply, BoundedRead& read);

// Waits `wait`, looking at `cancel` every kCancelPollMs; throws
// CancelledError once it is set (also when it is set already). For the
// pauses between polls and retries of a hosted client.
QCoro::Task<> pause(std::chrono::milliseconds wait, CancelFlag cancel = {});

// The network manager of the calling thread, made on first use and kept
// for the life of the thread.
QNetworkAccessManager& network();

// A service's text fit to show: tags removed, entities read, control and
// bidirectional characters made spaces, white space folded, cut to
// kErrorTextLimit characters (with "…"). Any length in, linear time.
QString cleanText(const QString& text);

// The service's "error" text of a JSON body, cleaned; empty when the body
// is not an object with a text "error".
QString errorOf(const QByteArray& body);

// "512 MiB", "3.5 GiB", "800 KiB", "12 bytes".
QString sizeText(qint64 bytes);

}  // namespace HostedCall
