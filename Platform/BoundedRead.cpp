#include "Platform/BoundedRead.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <climits>

void BoundedRead::holdReadBuffer(QNetworkReply& reply, qint64 bytes) {
  QNetworkReply* const r = &reply;
  reply.setReadBufferSize(bytes);
  QMetaObject::invokeMethod(
      r, [r, bytes] { r->setReadBufferSize(bytes); }, Qt::QueuedConnection);
  QObject::connect(
      r, &QNetworkReply::metaDataChanged, r, [r, bytes] { r->setReadBufferSize(bytes); },
      Qt::SingleShotConnection);
}

void BoundedRead::appendBody(QByteArray& body, const char* data, qint64 bytes, qint64 cap) {
  const qint64 needed = body.size() + bytes;
  // A small body grows the default way: what it leaves behind is small.
  if (needed > body.capacity() && needed > kSmallBodyBytes) {
    const qint64 room = std::max(needed, std::max<qint64>(2 * body.capacity(), kBodyStepBytes));
    body.reserve(qsizetype(std::max(needed, std::min(room, cap))));
  }
  body.append(data, qsizetype(bytes));
}

BoundedRead::BoundedRead(QNetworkReply& reply, Options options)
    : reply_(reply), options_(std::move(options)), state_(std::make_shared<State>()) {
  holdReadBuffer(reply_, options_.readBufferBytes);
  connections_ << QObject::connect(&reply_, &QNetworkReply::metaDataChanged, &reply_, [this] {
    head();
  }) << QObject::connect(&reply_, &QIODevice::readyRead, &reply_, [this] { take(); });
  late_.setSingleShot(true);
  connections_ << QObject::connect(&late_, &QTimer::timeout, &reply_,
                                   [this] { drop(Dropped::deadline); });
  late_.start(int(std::clamp<qint64>(options_.deadline.count(), 0, INT_MAX)));
  if (options_.cancel) {
    connections_ << QObject::connect(&look_, &QTimer::timeout, &reply_, [this] {
      if (options_.cancel->isCancelled()) drop(Dropped::cancelled);
    });
    look_.start(options_.cancelPollMs);
  }
}

BoundedRead::~BoundedRead() {
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

int BoundedRead::status() const {
  return reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool BoundedRead::kept() const {
  const int s = status();
  if (options_.keeps) return options_.keeps(s);
  return s >= 200 && s <= 299;
}

void BoundedRead::drop(Dropped why) {
  if (state_->dropped != Dropped::no) return;
  state_->dropped = why;
  reply_.abort();
}

void BoundedRead::head() {
  if (state_->headSeen || state_->dropped != Dropped::no) return;
  if (status() == 0) return;
  state_->headSeen = true;
  if (options_.judgeHead && !options_.judgeHead(reply_)) return drop(Dropped::head);
  if (!kept()) {
    if (options_.refusalBytes <= 0) drop(Dropped::head);
    return;
  }
  const QVariant length = reply_.header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && length.toLongLong() > options_.cap) return drop(Dropped::tooLarge);
  if (options_.sink || !length.isValid()) return;
  // The body's size is known and allowed: one allocation, no doubling.
  state_->body.reserve(qsizetype(std::max<qint64>(0, length.toLongLong())));
}

void BoundedRead::take() {
  if (state_->dropped != Dropped::no) return;
  if (options_.cancel && options_.cancel->isCancelled()) return drop(Dropped::cancelled);
  head();
  if (state_->dropped != Dropped::no || !state_->headSeen) return;
  if (!kept()) {
    // A refusal's body: its head only.
    const qint64 room = options_.refusalBytes - state_->body.size();
    if (room > 0) state_->body += reply_.read(room);
    if (state_->body.size() >= options_.refusalBytes &&
        (reply_.bytesAvailable() > 0 || !reply_.isFinished()))
      drop(Dropped::refusalCut);
    return;
  }
  while (reply_.bytesAvailable() > 0) {
    const QByteArray chunk = reply_.read(options_.readBufferBytes);
    if (state_->received + chunk.size() > options_.cap) return drop(Dropped::tooLarge);
    state_->received += chunk.size();
    if (!options_.sink) {
      appendBody(state_->body, chunk.constData(), chunk.size(), options_.cap);
    } else if (options_.sink->write(chunk) != chunk.size()) {
      state_->writeError = options_.sink->errorString();
      return drop(Dropped::writeFailed);
    }
  }
}

void BoundedRead::end() {
  late_.stop();
  look_.stop();
  if (state_->dropped == Dropped::no) take();
}
