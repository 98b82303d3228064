#include "Platform/HostedCall.h"

#include "Platform/BoundedRead.h"
#include "Platform/FileSystem.h"
#include "Platform/HostedUpload.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

namespace HostedCall {

namespace {

using std::chrono::milliseconds;

Limits& current() {
  static Limits limits;  // main thread
  return limits;
}

QString capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// "40 seconds" below two minutes, else whole minutes, rounded up.
QString durationText(qint64 ms) {
  if (ms < 120'000) {
    const qint64 seconds = std::max<qint64>(1, (ms + 999) / 1000);
    return QString::number(seconds) +
           (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
  }
  return QString::number((ms + 59'999) / 60'000) + QStringLiteral(" minutes");
}

QorError failure(const QString& sentence) { return QorError::hostedFailed(sentence); }

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Removes the ".part" file unless it was renamed.
struct PartFile {
  QString path;
  std::shared_ptr<QFile> file;  // shared with an upload's worker
  bool kept = false;
  ~PartFile() {
    if (!file) return;
    // An upload's worker still writing (the call was dropped) closes it
    // when it lets go; the name goes now all the same.
    if (file.use_count() == 1) file->close();
    if (!kept) QFile::remove(path);
  }
};

// How a reply ended, from either transport: Qt's (BoundedRead over a
// QNetworkReply) or HostedUpload's.
struct Answer {
  BoundedRead::Dropped dropped = BoundedRead::Dropped::no;
  int status = 0;
  QString writeError;
  QString transportError;  // why no answer came, or why it ended badly
  bool endedBadly = false;
  QByteArray contentType;
  std::optional<qint64> contentLength;
  qint64 received = 0;
  QByteArray body;
};

// Whether `call` goes by HostedUpload: a large body in memory, no look at
// the head, no redirects.
bool sentDirectly(const Call& call) {
  const QString scheme = call.url.scheme();
  return !call.bodyDevice && call.body.size() >= HostedUpload::kSmallestBody && !call.onHead &&
         !call.followRedirects && (call.method == "POST" || call.method == "PUT") &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Raises its flag when the call's frame goes before the upload's worker is
// done (a dropped call): the worker stops at its next look.
struct Abandon {
  CancelFlag flag;
  ~Abandon() { flag.cancel(); }
};

}  // namespace

void setLimits(const Limits& limits) { current() = limits; }

const Limits& limits() { return current(); }

qint64 capOf(Kind kind) {
  switch (kind) {
    case Kind::sound:
      return current().soundBytes;
    case Kind::picture:
      return current().pictureBytes;
    case Kind::video:
      return current().videoBytes;
    case Kind::json:
      break;
  }
  return current().jsonBytes;
}

milliseconds deadlineOf(milliseconds wanted) {
  if (current().deadline) return std::min(wanted, *current().deadline);
  return wanted;
}

QCoro::Task<> finish(QNetworkReply& reply, BoundedRead& read) {
  if (!reply.isFinished()) co_await &reply;
  read.end();
  co_await QCoro::sleepFor(milliseconds(0));
}

QCoro::Task<> pause(milliseconds wait, CancelFlag cancel) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    cancel.throwIfCancelled();
    const milliseconds left = wait - milliseconds(waited.elapsed());
    if (left <= milliseconds(0)) co_return;
    // A precise timer: a coarse one may fire some milliseconds early.
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    step.setSingleShot(true);
    step.start(std::min(left, milliseconds(kCancelPollMs)));
    co_await step;
  }
}

QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager;  // lives with the process
  return *manager;
}

QString sizeText(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" bytes");
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = double(bytes) / 1024.0;
  int unit = 0;
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  const bool whole = value == double(qint64(value));
  return QString::number(value, 'f', whole ? 0 : 1) + QLatin1Char(' ') +
         QLatin1String(kUnits[unit]);
}

QString cleanText(const QString& text) {
  // Only the opening is looked at: what lies past it would be cut anyway,
  // and a text of megabytes is not scanned whole.
  constexpr qsizetype kLookedAt = 64 * kErrorTextLimit;
  static const QRegularExpression tags(QStringLiteral("<[^>]*>?"));
  static const QRegularExpression space(QStringLiteral("\\s+"));
  static const QRegularExpression angles(QStringLiteral("[<>]"));
  QString out = text.left(kLookedAt);
  out.remove(tags);
  out.replace(QLatin1String("&lt;"), QLatin1String("<"))
      .replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&quot;"), QLatin1String("\""))
      .replace(QLatin1String("&#39;"), QLatin1String("'"))
      .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
      .replace(QLatin1String("&amp;"), QLatin1String("&"));
  out.remove(angles);
  QString plain;
  plain.reserve(out.size());
  for (const QChar c : out) {
    // Control and bidirectional-override characters become spaces.
    const bool hidden = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    plain += hidden ? QChar(u' ') : c;
  }
  plain = plain.replace(space, QStringLiteral(" ")).trimmed();
  if (plain.size() > kErrorTextLimit || text.size() > kLookedAt) {
    plain.truncate(kErrorTextLimit - 1);
    if (!plain.isEmpty() && plain.back().isHighSurrogate()) plain.chop(1);
    plain = plain.trimmed() + QChar(0x2026);
  }
  return plain;
}

QString errorOf(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return {};
  const QJsonValue error = doc.object().value(QStringLiteral("error"));
  return error.isString() ? cleanText(error.toString()) : QString();
}

ReplyPtr start(const Call& call) {
  QNetworkRequest request(call.url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       call.followRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                            : QNetworkRequest::ManualRedirectPolicy);
  if (call.followRedirects) request.setMaximumRedirectsAllowed(1);
  request.setTransferTimeout(int(std::clamp<qint64>(call.transferTimeout.count(), 1, INT_MAX)));
  for (auto it = call.headers.cbegin(); it != call.headers.cend(); ++it)
    request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  if (!call.contentType.isEmpty()) request.setRawHeader("Content-Type", call.contentType);

  QNetworkAccessManager& manager = network();
  ReplyPtr reply;
  if (call.method == "GET")
    reply.reset(manager.get(request));
  else if (call.method == "PUT")
    reply.reset(call.bodyDevice ? manager.put(request, call.bodyDevice.get())
                                : manager.put(request, call.body));
  else
    reply.reset(call.bodyDevice ? manager.post(request, call.bodyDevice.get())
                                : manager.post(request, call.body));
  BoundedRead::holdReadBuffer(*reply, kReadBufferBytes);
  // The reply may look at the body it sends until it is gone.
  if (call.bodyDevice)
    QObject::connect(reply.get(), &QObject::destroyed, [keep = call.bodyDevice] {});
  return reply;
}

QCoro::Task<Result<Reply>> send(Call call) {
  const qint64 cap = capOf(call.kind);
  const qint64 errorCap = std::max<qint64>(0, current().errorBodyBytes);
  const milliseconds deadline = deadlineOf(call.deadline);
  const QString service = call.service;
  const QorError stopped = failure(QStringLiteral("The request to ") + service +
                                   QStringLiteral(" was stopped; nothing was kept."));
  if (call.cancel.isCancelled()) co_return stopped;

  PartFile part;
  if (!call.file.isEmpty()) {
    part.path = call.file + QStringLiteral(".part");
    part.file = std::make_shared<QFile>(part.path);
    if (!part.file->open(QIODevice::WriteOnly | QIODevice::Truncate))
      co_return failure(QStringLiteral("Couldn't save the reply of ") + service +
                        QStringLiteral(": ") + part.file->errorString());
  }

  Answer answer;
  if (sentDirectly(call)) {
    HostedUpload::Request upload;
    upload.method = call.method;
    upload.url = call.url;
    for (auto it = call.headers.cbegin(); it != call.headers.cend(); ++it)
      upload.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    if (!call.contentType.isEmpty()) upload.headers.append({"Content-Type", call.contentType});
    upload.body = std::move(call.body);
    upload.cap = cap;
    upload.refusalBytes = errorCap;
    upload.deadline = deadline;
    upload.transferTimeout = call.transferTimeout;
    upload.sink = part.file;
    upload.cancel = call.cancel;
    // Raised when this frame goes first (a dropped call) or the pool stops.
    Abandon abandon;
    upload.abandoned = abandon.flag;
    WorkerPool& pool = Workers::uploads();
    auto held = std::make_shared<CancelFlags::Held>(pool.hold(abandon.flag));
    HostedUpload::Outcome outcome = co_await pool.run([upload = std::move(upload), held]() mutable {
      return HostedUpload::run(std::move(upload));
    });
    answer.dropped = outcome.dropped;
    answer.status = outcome.status;
    answer.writeError = outcome.writeError;
    answer.transportError = outcome.transportError;
    answer.endedBadly = !outcome.transportError.isEmpty();
    answer.contentType = outcome.contentType;
    answer.contentLength = outcome.contentLength;
    answer.received = outcome.received;
    answer.body = std::move(outcome.body);
  } else {
    ReplyPtr reply = start(call);
    call.body = {};  // the manager holds its own copy while it sends
    QNetworkReply* const r = reply.get();

    BoundedRead::Options options;
    options.cap = cap;
    options.deadline = deadline;
    options.cancel = call.cancel;
    options.refusalBytes = errorCap;
    options.sink = part.file.get();
    const auto onHead = call.onHead;
    options.judgeHead = [onHead](const QNetworkReply& head) {
      if (onHead) onHead(head);
      return true;
    };
    // Ended with this frame, before the reply is handed to deleteLater.
    BoundedRead read(*r, std::move(options));
    co_await finish(*r, read);
    answer.dropped = read.dropped();
    answer.status = read.status();
    answer.writeError = read.writeError();
    answer.transportError = r->errorString();
    answer.endedBadly = r->error() != QNetworkReply::NoError;
    answer.contentType = r->rawHeader("Content-Type");
    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) answer.contentLength = length.toLongLong();
    answer.received = read.received();
    answer.body = std::move(read.body());
  }
  const int status = answer.status;
  QFile* const partFile = part.file.get();

  using Dropped = BoundedRead::Dropped;
  switch (answer.dropped) {
    case Dropped::cancelled:
      co_return stopped;
    case Dropped::deadline:
      co_return failure(capitalised(service) + QStringLiteral(" did not answer within ") +
                        durationText(deadline.count()) +
                        QStringLiteral(", so I stopped waiting and kept nothing."));
    case Dropped::tooLarge:
      co_return failure(capitalised(service) + QStringLiteral(" sent more than ") + sizeText(cap) +
                        QStringLiteral(", so I stopped the reply and kept nothing."));
    case Dropped::writeFailed:
      co_return failure(QStringLiteral("Couldn't save the reply of ") + service +
                        QStringLiteral(": ") + answer.writeError);
    case Dropped::head:
    case Dropped::refusalCut:
    case Dropped::no:
      break;
  }
  if (call.cancel.isCancelled()) co_return stopped;
  if (status == 0)
    co_return failure(QStringLiteral("Couldn't reach ") + service + QStringLiteral(" (") +
                      cleanText(answer.transportError) + QStringLiteral(")."));

  Reply out;
  out.status = status;
  out.contentType = answer.contentType;
  if (!isSuccess(status)) {
    out.body = std::move(answer.body);
    out.bodyCut = answer.dropped == Dropped::refusalCut || answer.dropped == Dropped::head;
    co_return out;
  }
  // A 2xx body is whole only when the connection ended well and every
  // announced byte came.
  const bool short_ = answer.contentLength && answer.received < *answer.contentLength;
  if (answer.endedBadly || short_) {
    const QString got = answer.contentLength
                            ? QStringLiteral(" (") + sizeText(answer.received) +
                                  QStringLiteral(" of ") + sizeText(*answer.contentLength) +
                                  QStringLiteral(" arrived)")
                            : QString();
    co_return failure(QStringLiteral("The reply of ") + service + QStringLiteral(" was cut short") +
                      got + QStringLiteral(", so I kept nothing."));
  }
  if (!partFile) {
    out.body = std::move(answer.body);
    co_return out;
  }

  if (!partFile->flush()) {
    const QString why = partFile->errorString();
    co_return failure(QStringLiteral("Couldn't save the reply of ") + service +
                      QStringLiteral(": ") + why);
  }
  partFile->close();
  if (call.acceptFile) {
    const auto accept = call.acceptFile;
    const QString path = part.path;
    const CancelFlag cancel = call.cancel;
    const std::optional<QString> refused =
        co_await QtConcurrent::run([accept, path, cancel] { return accept(path, cancel); });
    if (call.cancel.isCancelled()) co_return stopped;
    if (refused) co_return failure(*refused);
  }
  QString renameError;
  if (!FileSystem::renameReplacing(part.path, call.file, &renameError))
    co_return failure(QStringLiteral("Couldn't save the reply of ") + service +
                      QStringLiteral(": ") + renameError);
  part.kept = true;
  out.file = call.file;
  co_return out;
}

}  // namespace HostedCall
