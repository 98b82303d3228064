#pragma once
// The transport of a hosted call with a large body held in memory (a form
// with a recording, a video): libcurl sends the body straight from that
// memory in the thread that writes the socket and reads the reply there.
// Qt's HTTP layer takes a body 16 KiB at a time from the thread that made
// the request, a queued signal each way and a copy per piece (some 3,000
// thread round trips for 49 MB); here there are none.
//
// The reply is read within the limits BoundedRead keeps for a Qt reply, and
// ends the same ways (Outcome::dropped): a kept (2xx) body larger than `cap`
// (announced or as it comes), a refusal's body past `refusalBytes` (none:
// dropped at its head), the deadline for head and body together, the cancel
// flag (looked at every kCancelPollMs), a failed write to the sink. Qt's
// transfer timeout is kept as well: the call fails once no byte has moved
// either way for `transferTimeout`. No redirect is followed, no proxy is
// used (Qt's manager here uses none), and "Expect: 100-continue" is never
// sent (Qt does not send it either).
//
// HostedCall::send takes this path for an in-memory body of at least
// kSmallestBody bytes when the call neither looks at the head (onHead) nor
// follows redirects; the sentences of every outcome are HostedCall's.
//
// libcurl is the module Platform/CurlModule opens on the first call; where
// it is missing the call ends with a transport error naming it.
//
// Thread contract: run() blocks for the whole call; call it on a worker
// (Workers::uploads()). The sink is written on that thread only.

#include "Platform/BoundedRead.h"
#include "Platform/Cancel.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QIODevice;

namespace HostedUpload {

inline constexpr qint64 kSmallestBody = 4LL << 20;  // 4 MiB
inline constexpr int kCancelPollMs = BoundedRead::kCancelPollMs;

struct Request {
  QByteArray method = "POST";  // "POST" or "PUT"
  QUrl url;                    // http or https
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  qint64 cap = 0;           // bytes of a kept body
  qint64 refusalBytes = 0;  // bytes of a refusal's body kept
  std::chrono::milliseconds deadline{0};
  std::chrono::milliseconds transferTimeout{0};
  CancelFlag cancel;
  // Raised when no one waits for the outcome any more (the call was
  // dropped, the worker pool stops): ends the transfer as `cancel` does.
  CancelFlag abandoned;
  // Where a kept body goes (opened for writing); none: Outcome::body.
  std::shared_ptr<QIODevice> sink;
};

struct Outcome {
  BoundedRead::Dropped dropped = BoundedRead::Dropped::no;
  int status = 0;  // 0: no answer came
  QByteArray contentType;
  std::optional<qint64> contentLength;  // announced by the kept reply
  qint64 received = 0;                  // bytes of a kept body
  QByteArray body;                      // a kept body in memory, or a refusal's head
  QString writeError;
  // Not empty: the connection did not end well (libcurl's description).
  QString transportError;
};

// Sends `request` and reads its reply; blocks.
Outcome run(Request request);

}  // namespace HostedUpload
