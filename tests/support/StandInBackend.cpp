#include "support/StandInBackend.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

QByteArray chunk(const QByteArray& bytes) {
  return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

}  // namespace

QJsonObject StandInBackend::Request::json() const { return QJsonDocument::fromJson(body).object(); }

StandInBackend::Reply StandInBackend::Reply::json(int status, const QJsonValue& body) {
  Reply r;
  r.status = status;
  r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
  const QJsonDocument doc =
      body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject());
  r.parts.append({doc.toJson(QJsonDocument::Compact), 0});
  return r;
}

StandInBackend::Reply StandInBackend::Reply::text(int status, const QByteArray& body) {
  Reply r;
  r.status = status;
  r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain"));
  r.parts.append({body, 0});
  return r;
}

StandInBackend::Reply StandInBackend::Reply::events(const QByteArray& stream, int chunkSize,
                                                    int delayMs) {
  Reply r;
  r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/event-stream"));
  r.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-cache"));
  r.chunked = true;
  const int step = chunkSize > 0 ? chunkSize : int(qMax<qsizetype>(stream.size(), 1));
  for (qsizetype at = 0; at < stream.size(); at += step)
    r.parts.append({stream.mid(at, step), delayMs});
  return r;
}

StandInBackend::Reply StandInBackend::Reply::silent() { return events({}).thenHold(); }

StandInBackend::Reply StandInBackend::Reply::endless(int status, const QByteArray& contentType,
                                                     const QByteArray& piece) {
  Reply r;
  r.status = status;
  r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", contentType));
  r.chunked = true;
  r.flow = Flow{piece, -1, 0};
  return r;
}

StandInBackend::Reply StandInBackend::Reply::drip(int status, const QByteArray& contentType,
                                                  int everyMs) {
  Reply r = endless(status, contentType, "x");
  r.flow->everyMs = everyMs;
  return r;
}

StandInBackend::Reply& StandInBackend::Reply::claimingLength(qint64 length) {
  claimedLength = length;
  chunked = false;
  return *this;
}

StandInBackend::Reply& StandInBackend::Reply::withHeader(const QByteArray& name,
                                                         const QByteArray& value) {
  headers.append(std::pair<QByteArray, QByteArray>(name, value));
  return *this;
}

StandInBackend::Reply& StandInBackend::Reply::thenCut() {
  end = End::Cut;
  return *this;
}

StandInBackend::Reply& StandInBackend::Reply::thenHold() {
  end = End::Hold;
  return *this;
}

StandInBackend::StandInBackend(QObject* parent)
    : StandInBackend(QStringLiteral("127.0.0.1"), parent) {}

StandInBackend::StandInBackend(const QString& address, QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)) {
  clock_.start();
  server_->listen(QHostAddress(address), 0);
  connect(server_, &QTcpServer::newConnection, this, &StandInBackend::onConnection);
}

StandInBackend::~StandInBackend() {
  for (const auto& [name, value] : savedEnv_) {
    if (value)
      qputenv(name.constData(), *value);
    else
      qunsetenv(name.constData());
  }
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

QUrl StandInBackend::url() const {
  return QUrl(QStringLiteral("http://%1:%2").arg(server_->serverAddress().toString()).arg(port()));
}

quint16 StandInBackend::port() const { return server_->serverPort(); }

QString StandInBackend::anonKey() { return QStringLiteral("stand-in-anon-key"); }

void StandInBackend::useAsBackend() {
  setEnvironment({{"QOR_BACKEND_URL", url().toString().toUtf8()},
                  {"QOR_BACKEND_ANON_KEY", anonKey().toUtf8()}});
}

const QString StandInBackend::kAnalyticsPath = QStringLiteral("/analytics/capture");

QString StandInBackend::analyticsKey() { return QStringLiteral("stand-in-analytics-key"); }

void StandInBackend::useAsAnalytics() {
  setEnvironment({{"QOR_ANALYTICS_URL", (url().toString() + kAnalyticsPath).toUtf8()},
                  {"QOR_ANALYTICS_KEY", analyticsKey().toUtf8()}});
  setHandler(kAnalyticsPath, [](const Request&) { return Reply::json(200, QJsonObject{}); });
}

QList<QJsonObject> StandInBackend::analyticsEvents(const QString& name) const {
  QList<QJsonObject> found;
  for (const Request& r : requests(kAnalyticsPath))
    if (r.json().value("event").toString() == name)
      found.append(r.json().value("properties").toObject());
  return found;
}

void StandInBackend::useAsFontService() {
  setEnvironment({{"QOR_FONTS_URL", url().toString().toUtf8()}});
}

void StandInBackend::setEnvironment(const QList<std::pair<QByteArray, QByteArray>>& values) {
  for (const auto& [name, value] : values) {
    savedEnv_.append({name, qEnvironmentVariableIsSet(name.constData())
                                ? std::optional<QByteArray>(qgetenv(name.constData()))
                                : std::nullopt});
    qputenv(name.constData(), value);
  }
}

void StandInBackend::enqueue(const QString& path, Reply reply) {
  queued_[path].enqueue(std::move(reply));
}

void StandInBackend::setHandler(const QString& path, Handler handler) {
  handlers_.insert(path, std::move(handler));
}

QList<StandInBackend::Request> StandInBackend::requests(const QString& path) const {
  if (path.isEmpty()) return requests_;
  QList<Request> out;
  for (const Request& r : requests_)
    if (r.path == path) out.append(r);
  return out;
}

StandInBackend::Reply StandInBackend::tokenReply(const QString& accessToken,
                                                 const QString& refreshToken, qint64 expiresIn,
                                                 const QString& userId, const QString& email) {
  return Reply::json(
      200, QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("expires_in"), expiresIn},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userId},
                                                            {QStringLiteral("email"), email}}}});
}

void StandInBackend::onConnection() {
  while (server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    socket->setParent(this);
    buffers_.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      buffers_.remove(socket);
      socket->deleteLater();
    });
  }
}

void StandInBackend::onData(QTcpSocket* socket) {
  if (!buffers_.contains(socket)) return;
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  const qsizetype blank = buffer.indexOf("\r\n\r\n");
  if (blank < 0) return;

  Request request;
  const QList<QByteArray> lines = buffer.left(blank).split('\n');
  const QList<QByteArray> words = lines.first().trimmed().split(' ');
  request.method = words.value(0);
  const QByteArray target = words.value(1);
  const qsizetype q = target.indexOf('?');
  request.path = QString::fromUtf8(q < 0 ? target : target.left(q));
  request.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0)
      request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                             lines[i].mid(colon + 1).trimmed());
  }
  const qint64 length = request.headers.value("content-length").toLongLong();
  if (buffer.size() - blank - 4 < length) return;
  request.body = buffer.mid(blank + 4, length);
  request.receivedAtMs = clock_.elapsed();
  buffers_.remove(socket);
  requests_.append(request);
  respond(socket, request);
}

void StandInBackend::respond(QTcpSocket* socket, const Request& request) {
  Reply reply;
  if (!queued_.value(request.path).isEmpty())
    reply = queued_[request.path].dequeue();
  else if (handlers_.contains(request.path))
    reply = handlers_.value(request.path)(request);
  else
    reply = Reply::json(404, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}});

  QByteArray head =
      "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (reply.claimedLength) {
    head += "Content-Length: " + QByteArray::number(*reply.claimedLength) + "\r\n";
  } else {
    qsizetype total = 0;
    for (const Part& p : reply.parts) total += p.bytes.size();
    // A cut body announces more than it sends.
    head +=
        "Content-Length: " + QByteArray::number(total + (reply.end == Reply::End::Cut ? 100 : 0)) +
        "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  writePart(socket, std::move(reply), 0);
}

void StandInBackend::writePart(QPointer<QTcpSocket> socket, Reply reply, int index) {
  if (!socket) return;
  if (index < reply.parts.size()) {
    const Part& part = reply.parts.at(index);
    auto write = [this, socket, reply, index]() mutable {
      if (!socket) return;
      const QByteArray& bytes = reply.parts.at(index).bytes;
      const bool lastOfCut = reply.end == Reply::End::Cut && index == reply.parts.size() - 1;
      if (!reply.chunked) socket->write(bytes);
      // A cut ends inside a chunk that announced more bytes, so the client
      // cannot take the close for the end of the body.
      else if (lastOfCut)
        socket->write(QByteArray::number(bytes.size() + 100, 16) + "\r\n" + bytes);
      else
        socket->write(chunk(bytes));
      writePart(socket, std::move(reply), index + 1);
    };
    if (part.delayMs > 0)
      QTimer::singleShot(part.delayMs, this, std::move(write));
    else
      write();
    return;
  }
  if (reply.flow) return writeFlow(socket, std::move(reply), 0);
  finish(socket, reply);
}

void StandInBackend::writeFlow(QPointer<QTcpSocket> socket, Reply reply, qint64 sent) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  const Flow& flow = *reply.flow;
  const auto done = [&] { return flow.limitBytes >= 0 && sent >= flow.limitBytes; };
  // As fast as the client reads: keep a few MiB queued, no more.
  constexpr qint64 kAhead = 4 << 20;
  do {
    if (done()) return finish(socket, reply);
    const QByteArray piece =
        flow.limitBytes >= 0 ? flow.piece.left(flow.limitBytes - sent) : flow.piece;
    socket->write(reply.chunked ? chunk(piece) : piece);
    sent += piece.size();
  } while (flow.everyMs == 0 && socket->bytesToWrite() < kAhead);
  QTimer::singleShot(flow.everyMs > 0 ? flow.everyMs : 1, this,
                     [this, socket, reply = std::move(reply), sent]() mutable {
                       writeFlow(socket, std::move(reply), sent);
                     });
}

void StandInBackend::finish(QPointer<QTcpSocket> socket, const Reply& reply) {
  if (!socket) return;
  switch (reply.end) {
    case Reply::End::Complete:
      if (reply.chunked) socket->write("0\r\n\r\n");
      socket->disconnectFromHost();
      break;
    case Reply::End::Cut:
      // Reset the connection (linger 0) once the bytes are out, as a dropped
      // network does; a plain close could pass for the end of the body.
      socket->flush();
      QTimer::singleShot(20, socket, [socket] {
        const linger reset{1, 0};
        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        socket->abort();
      });
      break;
    case Reply::End::Hold:
      break;
  }
}

EndlessPeer::EndlessPeer(QByteArray contentType) : contentType_(std::move(contentType)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

EndlessPeer::~EndlessPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

QUrl EndlessPeer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

int EndlessPeer::requests() const { return requests_; }

void EndlessPeer::serve() {
  // Waits at most this long at a time, so that the destructor is heard.
  constexpr int kLookMs = 50;
  const auto readable = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kLookMs) > 0;
  };
  const QByteArray piece =
      QByteArray::number(64 << 10, 16) + "\r\n" + QByteArray(64 << 10, 'x') + "\r\n";
  while (!stop_) {
    if (!readable(listener_)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The request: its head, then as many bytes as it announces.
    QByteArray request;
    qsizetype blank = -1;
    qint64 length = 0;
    char buffer[64 << 10];
    while (!stop_) {
      if (blank >= 0 && request.size() - blank - 4 >= length) break;
      if (!readable(client)) continue;
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, got);
      if (blank < 0 && (blank = request.indexOf("\r\n\r\n")) >= 0) {
        for (const QByteArray& line : request.left(blank).split('\n'))
          if (line.toLower().startsWith("content-length:"))
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
      }
    }
    ++requests_;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType_ +
                            "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // The head, then the piece over and over; a send never blocks, so a
    // client that stops reading without going does not hold the thread.
    QByteArray left = head;
    while (!stop_) {
      pollfd p{client, POLLOUT, 0};
      if (::poll(&p, 1, kLookMs) <= 0) continue;
      if (p.revents & (POLLERR | POLLHUP)) break;
      const ssize_t sent =
          ::send(client, left.constData(), size_t(left.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      if (sent > 0) left.remove(0, sent);
      if (left.isEmpty()) left = piece;
    }
    ::close(client);
  }
}

namespace ModelScript {

const QString kRoute = QStringLiteral("/functions/v1/qor-ai");

namespace {

const QString kCutMarker = QStringLiteral("__cut__");

QByteArray sse(const char* name, const QJsonObject& data) {
  return "event: " + QByteArray(name) +
         "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

QJsonObject delta(int index, const QJsonObject& d) {
  return {{"type", "content_block_delta"}, {"index", index}, {"delta", d}};
}

}  // namespace

QJsonObject text(const QString& t) { return {{"type", "text"}, {"text", t}}; }

QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input) {
  return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}};
}

QJsonObject cutToolUse(const QString& id, const QString& name) {
  QJsonObject block = toolUse(id, name);
  block.insert(kCutMarker, true);
  return block;
}

StandInBackend::Reply reply(const QList<QJsonObject>& blocks, const QString& stopReason,
                            Usage usage) {
  QByteArray stream = sse(
      "message_start",
      {{"type", "message_start"},
       {"message",
        QJsonObject{{"id", "msg_script"},
                    {"type", "message"},
                    {"role", "assistant"},
                    {"content", QJsonArray()},
                    {"model", "claude-sonnet-5"},
                    {"stop_reason", QJsonValue::Null},
                    {"usage", QJsonObject{{"input_tokens", usage.inputTokens},
                                          {"cache_read_input_tokens", usage.cacheReadTokens},
                                          {"cache_creation_input_tokens", usage.cacheWriteTokens},
                                          {"output_tokens", 1}}}}}});
  bool anyTool = false;
  for (int i = 0; i < blocks.size(); ++i) {
    const QJsonObject& b = blocks[i];
    if (b.value("type") == QStringLiteral("text")) {
      stream += sse("content_block_start",
                    {{"type", "content_block_start"},
                     {"index", i},
                     {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
      stream +=
          sse("content_block_delta", delta(i, {{"type", "text_delta"}, {"text", b.value("text")}}));
    } else {
      anyTool = true;
      stream +=
          sse("content_block_start", {{"type", "content_block_start"},
                                      {"index", i},
                                      {"content_block", QJsonObject{{"type", "tool_use"},
                                                                    {"id", b.value("id")},
                                                                    {"name", b.value("name")},
                                                                    {"input", QJsonObject()}}}});
      const QString json =
          b.contains(kCutMarker)
              ? QStringLiteral("{\"path\": \"/clips/a")
              : QString::fromUtf8(
                    QJsonDocument(b.value("input").toObject()).toJson(QJsonDocument::Compact));
      stream += sse("content_block_delta",
                    delta(i, {{"type", "input_json_delta"}, {"partial_json", json}}));
    }
    stream += sse("content_block_stop", {{"type", "content_block_stop"}, {"index", i}});
  }
  const QString reason = !stopReason.isEmpty()
                             ? stopReason
                             : (anyTool ? QStringLiteral("tool_use") : QStringLiteral("end_turn"));
  stream += sse("message_delta", {{"type", "message_delta"},
                                  {"delta", QJsonObject{{"stop_reason", reason}}},
                                  {"usage", QJsonObject{{"output_tokens", 5}}}});
  stream += sse("message_stop", {{"type", "message_stop"}});
  return StandInBackend::Reply::events(stream);
}

}  // namespace ModelScript
