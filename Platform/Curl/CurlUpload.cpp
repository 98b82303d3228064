// The upload module: HostedUpload's transport on libcurl, behind the entry
// point Platform/CurlModule.h describes. The program opens this library on
// the first large upload.

#include "Platform/CurlModule.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

using namespace HostedUpload;

using Dropped = BoundedRead::Dropped;

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  const Request& request;
  Outcome out;
  bool headEnded = false;
  bool kept = false;
  int headStatus = 0;  // of the head being read
  QByteArray headType;
  std::optional<qint64> headLength;
};

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// One line of a head. A status line starts a head (an interim 1xx head
// comes before the final one); the empty line ends it.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
  if (line.startsWith("HTTP/")) {
    const QList<QByteArray> parts = line.split(' ');
    t->headStatus = parts.size() >= 2 ? parts[1].toInt() : 0;
    t->headType.clear();
    t->headLength.reset();
    return bytes;
  }
  if (line.isEmpty()) {
    if (t->headStatus < 200) return bytes;  // an interim head, or none yet
    t->headEnded = true;
    t->out.status = t->headStatus;
    t->out.contentType = t->headType;
    t->kept = isSuccess(t->headStatus);
    if (t->kept) {
      t->out.contentLength = t->headLength;
      if (t->headLength && *t->headLength > t->request.cap) {
        t->out.dropped = Dropped::tooLarge;
        return 0;
      }
      if (!t->request.sink && t->headLength) t->out.body.reserve(*t->headLength);
    } else if (t->request.refusalBytes <= 0) {
      t->out.dropped = Dropped::head;
      return 0;
    }
    return bytes;
  }
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0) return bytes;
  const QByteArray name = line.left(colon).trimmed().toLower();
  const QByteArray value = line.mid(colon + 1).trimmed();
  if (name == "content-type") {
    t->headType = value;
  } else if (name == "content-length") {
    bool ok = false;
    const qint64 length = value.toLongLong(&ok);
    if (ok && length >= 0) t->headLength = length;
  }
  return bytes;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const qint64 bytes = qint64(size * count);
  if (!t->headEnded) return size_t(bytes);
  if (!t->kept) {
    const qint64 room = std::max<qint64>(0, t->request.refusalBytes - t->out.body.size());
    t->out.body.append(data, qsizetype(std::min(room, bytes)));
    if (bytes > room) {
      t->out.dropped = Dropped::refusalCut;
      return 0;
    }
    return size_t(bytes);
  }
  if (t->out.received + bytes > t->request.cap) {
    t->out.dropped = Dropped::tooLarge;
    return 0;
  }
  if (t->request.sink) {
    if (t->request.sink->write(data, bytes) != bytes) {
      t->out.dropped = Dropped::writeFailed;
      t->out.writeError = t->request.sink->errorString();
      return 0;
    }
  } else {
    BoundedRead::appendBody(t->out.body, data, bytes, t->request.cap);
  }
  t->out.received += bytes;
  return size_t(bytes);
}

// Owns the handles of one transfer.
struct Handles {
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  bool added = false;
  ~Handles() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

Outcome transfer(Request request) {
  initialiseOnce();
  Transfer t{request, {}, false, false, 0, {}, {}};
  const auto stopped = [&request] {
    return request.cancel.isCancelled() || request.abandoned.isCancelled();
  };
  if (stopped()) {
    t.out.dropped = Dropped::cancelled;
    return t.out;
  }
  Handles h;
  if (!h.easy || !h.multi) {
    t.out.transportError = QStringLiteral("the network library could not start");
    return t.out;
  }
  for (const auto& [name, value] : std::as_const(request.headers))
    h.headers = curl_slist_append(h.headers, (name + ": " + value).constData());
  // An empty value removes a header libcurl would add.
  h.headers = curl_slist_append(h.headers, "Expect:");

  char error[CURL_ERROR_SIZE] = {};
  const QByteArray url = request.url.toEncoded();
  const long silence =
      long(std::clamp<qint64>((request.transferTimeout.count() + 999) / 1000, 1, LONG_MAX));
  CURL* const e = h.easy;
  curl_easy_setopt(e, CURLOPT_URL, url.constData());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Mozilla/5.0");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  // The body is sent from the request's own bytes, never copied.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.constData());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  if (request.method == "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   long(std::clamp<qint64>(request.transferTimeout.count(), 1, LONG_MAX)));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, silence);
  curl_multi_add_handle(h.multi, e);
  h.added = true;

  QElapsedTimer clock;
  clock.start();
  int running = 1;
  while (running > 0) {
    const CURLMcode performed = curl_multi_perform(h.multi, &running);
    if (performed != CURLM_OK) {
      t.out.transportError = QString::fromUtf8(curl_multi_strerror(performed));
      break;
    }
    if (running == 0 || t.out.dropped != Dropped::no) break;
    if (stopped()) {
      t.out.dropped = Dropped::cancelled;
      break;
    }
    if (clock.elapsed() >= request.deadline.count()) {
      t.out.dropped = Dropped::deadline;
      break;
    }
    const qint64 left = request.deadline.count() - clock.elapsed();
    curl_multi_poll(h.multi, nullptr, 0, int(std::clamp<qint64>(left, 1, kCancelPollMs)), nullptr);
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(h.multi, &queued)) {
    if (message->msg != CURLMSG_DONE || message->data.result == CURLE_OK) continue;
    if (t.out.dropped != Dropped::no) continue;  // a callback's own stop
    t.out.transportError =
        QString::fromUtf8(error[0] ? error : curl_easy_strerror(message->data.result));
  }
  // A head that never ended is no answer.
  if (!t.headEnded) t.out.status = 0;
  if (t.out.status == 0 && t.out.dropped == Dropped::no && t.out.transportError.isEmpty())
    t.out.transportError = QStringLiteral("the connection closed without an answer");
  return t.out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const CurlModule::Runtime* qorCurlRuntime() {
  static const CurlModule::Runtime runtime{CurlModule::kVersion, &transfer};
  return &runtime;
}
