#include "Agent/MCP/MCPHTTPServer.h"

#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"
#include "Agent/MCP/MCPHTTP.h"
#include "Agent/MCP/MCPRPC.h"
#include "Agent/Model/CancelSignal.h"
#include "Platform/Log.h"
#include "Platform/PeerOwner.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

// At most this much is read from a client at a time.
constexpr qint64 kReadBytes = 131072;

const QByteArray kStreamHead = QByteArrayLiteral(
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
    "Connection: close\r\n\r\n");

QByteArray compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray emptyAnswer(int status, const QString& reason,
                       const QList<QPair<QString, QString>>& extra = {}) {
  return MCPHTTP::response(status, reason, std::nullopt, {}, extra);
}

QByteArray jsonAnswer(const QJsonObject& object) {
  return MCPHTTP::response(200, QStringLiteral("OK"), QStringLiteral("application/json"),
                           compact(object));
}

// The bridge request of a "tools/call" with these params.
QJsonObject toolCall(const QJsonObject& params, const QString& token) {
  const QJsonValue name = params.value("name");
  const QJsonValue arguments = params.value("arguments");
  return QJsonObject{{"method", "call_tool"},
                     {"params", QJsonObject{{"token", token},
                                            {"name", name.isString() ? name.toString() : QString()},
                                            {"input", arguments.isObject() ? arguments.toObject()
                                                                           : QJsonObject{}}}}};
}

// The first of the next 16 ports after `held` that 127.0.0.1 can bind now
// (else the one after `held`), for the advice of a held port.
int freePortAfter(quint16 held) {
  for (int port = held + 1; port <= 65535 && port <= held + 16; ++port) {
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, quint16(port))) return port;
  }
  return held < 65535 ? held + 1 : MCPHTTPServer::kDefaultPort;
}

QByteArray unsupportedVersion(const QString& asked) {
  const QJsonObject refusal =
      MCPRPC::error(QJsonValue::Null, -32600,
                    QStringLiteral("Unsupported MCP-Protocol-Version \"") + asked +
                        QStringLiteral("\"; this server speaks ") +
                        MCPRPC::kSupportedVersions.join(QStringLiteral(", ")));
  return MCPHTTP::response(400, QStringLiteral("Bad Request"), QStringLiteral("application/json"),
                           compact(refusal));
}

}  // namespace

// The main thread's way to the network thread. `worker` is cleared under
// `lock` before the worker goes, so a post never reaches a deleted worker.
struct MCPHTTPServer::Link {
  std::mutex lock;
  Worker* worker = nullptr;
  void send(quint64 connection, QByteArray bytes, bool close);
};

// Calls under way (main thread only). A call is named by its client's
// session (the "Mcp-Session-Id" it was given, empty without one) and its
// JSON-RPC id, which is what a cancellation names; a batch's calls share
// their connection.
struct MCPHTTPServer::Calls {
  struct Call {
    quint64 connection = 0;
    QString session;
    QJsonValue id;
    bool batched = false;  // a member of a batch: its connection stays open
    std::shared_ptr<CancelSignal> cancel;
  };
  std::vector<Call> running;

  std::shared_ptr<CancelSignal> add(quint64 connection, const QString& session,
                                    const QJsonValue& id, bool batched) {
    auto cancel = std::make_shared<CancelSignal>();
    running.push_back({connection, session, id, batched, cancel});
    return cancel;
  }
  void remove(const std::shared_ptr<CancelSignal>& cancel) {
    std::erase_if(running, [&](const Call& c) { return c.cancel == cancel; });
  }
};

// Lives on the network thread: the listener and every connection.
class MCPHTTPServer::Worker : public QObject {
 public:
  Worker(MCPHTTPServer* owner, Limits limits) : owner_(owner), limits_(limits) {}

  std::atomic<int> open{0};

  // Returns the error text, empty when listening.
  QString listen(quint16 port, const QString& version, quint16* bound) {
    version_ = version;
    if (!listener_) {
      listener_ = new QTcpServer(this);
      connect(listener_, &QTcpServer::newConnection, this, &Worker::accept);
    }
    if (!listener_->listen(QHostAddress::LocalHost, port)) {
      const QString error = listener_->errorString();
      inUse_ = listener_->serverError() == QAbstractSocket::AddressInUseError;
      return error.isEmpty() ? QStringLiteral("unknown error") : error;
    }
    port_ = listener_->serverPort();
    *bound = port_;
    return {};
  }
  bool lastFailureWasInUse() const { return inUse_; }

  void closeListener() {
    if (listener_) listener_->close();
  }

  void shutdown() {
    closeListener();
    for (auto& [id, c] : connections_) {
      c.socket->disconnect(this);
      c.socket->abort();
      c.socket->deleteLater();
    }
    connections_.clear();
    open = 0;
  }

  void send(quint64 id, const QByteArray& bytes, bool close) {
    const auto hit = connections_.find(id);
    if (hit == connections_.end()) return;  // the client has gone
    Connection& c = hit->second;
    c.socket->write(bytes);
    if (close) {
      c.inCall = false;
      c.socket->disconnectFromHost();  // after the bytes are written
    }
  }

 private:
  struct Connection {
    QTcpSocket* socket = nullptr;
    QTimer* deadline = nullptr;
    QTimer* lineDeadline = nullptr;  // until the request line's end is in
    QByteArray buffer;
    bool taken = false;   // the request is in: later bytes are ignored
    bool inCall = false;  // a bridge call answers it
  };

  void accept() {
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
      // Another user's connection is closed before it takes a slot or reads
      // a byte of an answer: the token is this user's alone.
      if (!PeerOwner::sameUser(int(socket->socketDescriptor()))) {
        if (!foreignLogged_)
          Log::outputLine(QStringLiteral("mcp-http"),
                          QStringLiteral("refused a connection of another user"));
        foreignLogged_ = true;
        socket->abort();
        socket->deleteLater();
        continue;
      }
      if (int(connections_.size()) >= limits_.maxConnections && !dropIdle()) {
        socket->write(emptyAnswer(503, QStringLiteral("Service Unavailable")));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        continue;
      }
      const quint64 id = ++lastID_;
      socket->setReadBufferSize(kReadBytes);
      Connection c;
      c.socket = socket;
      c.deadline = new QTimer(socket);
      c.deadline->setSingleShot(true);
      connect(c.deadline, &QTimer::timeout, this, [this, id] { timedOut(id); });
      // A client that sends no request line soon is dropped without an
      // answer, so idle connections can't hold the slots.
      c.lineDeadline = new QTimer(socket);
      c.lineDeadline->setSingleShot(true);
      connect(c.lineDeadline, &QTimer::timeout, this, [this, id] { silent(id); });
      connect(socket, &QTcpSocket::readyRead, this, [this, id] { read(id); });
      connect(socket, &QTcpSocket::disconnected, this, [this, id] { gone(id); });
      connections_.emplace(id, std::move(c));
      ++open;
      connections_[id].deadline->start(limits_.requestTimeoutMs);
      connections_[id].lineDeadline->start(limits_.requestLineTimeoutMs);
      if (socket->bytesAvailable() > 0) read(id);
    }
  }

  // Makes room for a new connection at the cap by closing, without an
  // answer, one whose request is not whole yet: one that has sent nothing
  // before one part-way through, the oldest first. False when every slot
  // holds a whole request (a call under way, an answer being written).
  bool dropIdle() {
    std::optional<quint64> victim;
    bool victimSentNothing = false;
    for (const auto& [id, c] : connections_) {
      if (c.taken) continue;
      const bool sentNothing = c.buffer.isEmpty() && c.socket->bytesAvailable() == 0;
      if (!victim || (sentNothing && !victimSentNothing) ||
          (sentNothing == victimSentNothing && id < *victim)) {
        victim = id;
        victimSentNothing = sentNothing;
      }
    }
    if (!victim) return false;
    Connection& c = connections_.at(*victim);
    c.taken = true;
    c.deadline->stop();
    c.lineDeadline->stop();
    c.socket->abort();
    gone(*victim);  // in case the abort did not report it
    return true;
  }

  void gone(quint64 id) {
    const auto hit = connections_.find(id);
    if (hit == connections_.end()) return;
    const bool inCall = hit->second.inCall;
    hit->second.socket->deleteLater();
    connections_.erase(hit);
    --open;
    if (inCall)
      QMetaObject::invokeMethod(
          owner_, [owner = owner_, id] { owner->connectionLost(id); }, Qt::QueuedConnection);
  }

  void timedOut(quint64 id) {
    const auto hit = connections_.find(id);
    if (hit == connections_.end() || hit->second.taken) return;
    hit->second.taken = true;
    answer(id, emptyAnswer(408, QStringLiteral("Request Timeout")));
  }

  void silent(quint64 id) {
    const auto hit = connections_.find(id);
    if (hit == connections_.end() || hit->second.taken) return;
    hit->second.taken = true;
    hit->second.deadline->stop();
    hit->second.socket->abort();
    gone(id);  // in case the abort did not report it
  }

  void answer(quint64 id, const QByteArray& bytes) { send(id, bytes, true); }

  void read(quint64 id) {
    const auto hit = connections_.find(id);
    if (hit == connections_.end()) return;
    Connection& c = hit->second;
    const QByteArray bytes = c.socket->readAll();
    if (c.taken) return;
    c.buffer.append(bytes);
    if (c.buffer.contains('\n')) c.lineDeadline->stop();
    const MCPHTTP::ParseOutcome outcome = MCPHTTP::parse(c.buffer);
    if (outcome.kind == MCPHTTP::ParseOutcome::Kind::needMore) return;
    c.taken = true;
    c.deadline->stop();
    c.buffer = {};
    if (outcome.kind == MCPHTTP::ParseOutcome::Kind::bad) {
      answer(id, emptyAnswer(outcome.status, outcome.reason));
      return;
    }
    route(id, outcome.request);
  }

  void route(quint64 id, const MCPHTTP::Request& request) {
    const QString& target = request.target;
    if (target != u"/mcp" && !target.startsWith(QStringLiteral("/mcp?"))) {
      answer(id, emptyAnswer(404, QStringLiteral("Not Found")));
      return;
    }
    if (!MCPHTTP::hostAllowed(request.header(QStringLiteral("host")), port_) ||
        !MCPHTTP::originAllowed(request.header(QStringLiteral("origin")))) {
      answer(id, emptyAnswer(403, QStringLiteral("Forbidden")));
      return;
    }
    if (request.method != u"POST") {
      answer(id, emptyAnswer(405, QStringLiteral("Method Not Allowed"),
                             {{QStringLiteral("Allow"), QStringLiteral("POST")}}));
      return;
    }
    // The version the client negotiated; a request without the header is
    // read under the one that predates it.
    const std::optional<QString> asked = request.header(QStringLiteral("mcp-protocol-version"));
    if (asked && !MCPRPC::kSupportedVersions.contains(*asked)) {
      answer(id, unsupportedVersion(*asked));
      return;
    }
    const QString version = asked.value_or(MCPRPC::kHeaderlessVersion);
    const QString authorization =
        request.header(QStringLiteral("authorization")).value_or(QString());
    const QString token =
        authorization.startsWith(QStringLiteral("Bearer ")) ? authorization.mid(7) : QString();
    const QString session = request.header(QStringLiteral("mcp-session-id")).value_or(QString());
    const MCPRPC::Decoded decoded =
        MCPRPC::decodeMessage(request.body, MCPRPC::allowsBatches(version));
    if (decoded.isBatch) {
      batch(id, decoded.members, token, session);
      return;
    }
    const MCPRPC::Inbound& message = decoded.single;
    switch (message.kind) {
      case MCPRPC::Inbound::Kind::invalid:
        answer(id, jsonAnswer(MCPRPC::error(QJsonValue::Null, message.code, message.message)));
        return;
      case MCPRPC::Inbound::Kind::notification:
        notified(message, token, session);
        answer(id, emptyAnswer(202, QStringLiteral("Accepted")));
        return;
      case MCPRPC::Inbound::Kind::request:
        dispatch(id, message, token, request, session);
        return;
    }
  }

  // A cancellation stops the call it names, when it comes with the token;
  // every other notification, and any without the token, changes nothing.
  void notified(const MCPRPC::Inbound& message, const QString& token, const QString& session) {
    if (message.method != u"notifications/cancelled" || !MCPAccess::isAuthorized(token)) return;
    const QJsonValue requestID = message.params.value(QStringLiteral("requestId"));
    if (!requestID.isString() && !requestID.isDouble()) return;
    QMetaObject::invokeMethod(
        owner_, [owner = owner_, session, requestID] { owner->cancelCall(session, requestID); },
        Qt::QueuedConnection);
  }

  // A batch (only under a version that has them): answered as one JSON array
  // once every member is; notifications and cancelled calls answer nothing.
  void batch(quint64 id, const QList<MCPRPC::Inbound>& members, const QString& token,
             const QString& session) {
    const bool asks = std::any_of(members.begin(), members.end(), [](const MCPRPC::Inbound& m) {
      return m.kind == MCPRPC::Inbound::Kind::request;
    });
    if (asks && !MCPAccess::isAuthorized(token)) {
      answer(id, unauthorized());
      return;
    }
    for (const MCPRPC::Inbound& m : members)
      if (m.kind == MCPRPC::Inbound::Kind::notification) notified(m, token, session);
    const bool answers = std::any_of(members.begin(), members.end(), [](const MCPRPC::Inbound& m) {
      return m.kind != MCPRPC::Inbound::Kind::notification;
    });
    if (!answers) {
      answer(id, emptyAnswer(202, QStringLiteral("Accepted")));
      return;
    }
    const auto hit = connections_.find(id);
    if (hit == connections_.end()) return;
    hit->second.inCall = true;
    QMetaObject::invokeMethod(
        owner_,
        [owner = owner_, id, members, token, session] {
          owner->batchCall(id, members, token, session);
        },
        Qt::QueuedConnection);
  }

  static QByteArray unauthorized() {
    return emptyAnswer(
        401, QStringLiteral("Unauthorized"),
        {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Bearer realm=\"qor\"")}});
  }

  void dispatch(quint64 id, const MCPRPC::Inbound& message, const QString& token,
                const MCPHTTP::Request& request, const QString& session) {
    if (!MCPAccess::isAuthorized(token)) {
      answer(id, unauthorized());
      return;
    }
    const QJsonObject& params = message.params;
    const QString& method = message.method;
    if (method == u"initialize") {
      const QJsonValue name = params.value("clientInfo").toObject().value("name");
      if (params.value("clientInfo").isObject() && name.isString())
        QMetaObject::invokeMethod(
            owner_, [owner = owner_, n = name.toString()] { owner->noteClient(n); },
            Qt::QueuedConnection);
      const QJsonValue asked = params.value("protocolVersion");
      const std::optional<QString> version =
          asked.isString() ? std::optional<QString>(asked.toString()) : std::nullopt;
      // A session id names this client's calls for its cancellations; no
      // other state is kept, and requests without it are served alike.
      const QString given =
          session.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : session;
      answer(id, MCPHTTP::response(
                     200, QStringLiteral("OK"), QStringLiteral("application/json"),
                     compact(QJsonObject{{"jsonrpc", "2.0"},
                                         {"id", message.id},
                                         {"result", MCPRPC::initializeResult(version, version_)}}),
                     {{QStringLiteral("Mcp-Session-Id"), given}}));
      return;
    }
    if (method == u"ping") {
      answer(id, jsonAnswer(QJsonObject{
                     {"jsonrpc", "2.0"}, {"id", message.id}, {"result", QJsonObject{}}}));
      return;
    }
    if (method == u"tools/list") {
      call(id, QJsonObject{{"method", "list_tools"}, {"params", QJsonObject{{"token", token}}}},
           message.id, std::nullopt, session);
      return;
    }
    if (method == u"tools/call") {
      const QJsonObject bridgeRequest = toolCall(params, token);
      std::optional<QJsonValue> progressToken;
      const QJsonValue meta = params.value("_meta");
      if (meta.isObject() && meta.toObject().contains("progressToken"))
        progressToken = meta.toObject().value("progressToken");
      const bool stream = progressToken && request.header(QStringLiteral("accept"))
                                               .value_or(QString())
                                               .contains(QStringLiteral("text/event-stream"));
      if (stream) send(id, kStreamHead, false);
      call(id, bridgeRequest, message.id, stream ? progressToken : std::nullopt, session);
      return;
    }
    answer(id, jsonAnswer(MCPRPC::error(message.id, -32601, QStringLiteral("Method not found"))));
  }

  void call(quint64 id, const QJsonObject& bridgeRequest, const QJsonValue& rpcID,
            const std::optional<QJsonValue>& progressToken, const QString& session) {
    const auto hit = connections_.find(id);
    if (hit == connections_.end()) return;
    hit->second.inCall = true;
    QMetaObject::invokeMethod(
        owner_,
        [owner = owner_, id, bridgeRequest, rpcID, progressToken, session] {
          owner->bridgeCall(id, bridgeRequest, rpcID, progressToken, session);
        },
        Qt::QueuedConnection);
  }

  MCPHTTPServer* owner_;
  Limits limits_;
  QTcpServer* listener_ = nullptr;
  quint16 port_ = 0;
  bool inUse_ = false;
  bool foreignLogged_ = false;  // the refusal of another user is logged once
  QString version_;
  quint64 lastID_ = 0;
  std::unordered_map<quint64, Connection> connections_;
};

void MCPHTTPServer::Link::send(quint64 connection, QByteArray bytes, bool close) {
  std::lock_guard guard(lock);
  if (!worker) return;
  QMetaObject::invokeMethod(
      worker,
      [w = worker, connection, bytes = std::move(bytes), close] {
        w->send(connection, bytes, close);
      },
      Qt::QueuedConnection);
}

namespace {

// One bridge call and its answer; keeps itself alive until it has answered.
// Touches no server member after its await: the server may be gone.
QCoro::Task<> answerCall(MCPBridge& bridge, std::shared_ptr<MCPHTTPServer::Link> link,
                         std::shared_ptr<MCPHTTPServer::Calls> calls, quint64 connection,
                         QJsonObject request, QJsonValue id,
                         std::optional<QJsonValue> progressToken,
                         std::shared_ptr<CancelSignal> cancel) {
  MCPBridge::Progress progress;
  if (progressToken) {
    auto count = std::make_shared<int>(0);
    progress = [link, connection, token = *progressToken, count](const QString& message) {
      link->send(connection,
                 MCPHTTP::sseEvent(MCPRPC::progressNotification(token, ++*count, message)), false);
    };
  }
  // Built before the await (g++ 12 and awaited temporaries).
  QCoro::Task<QJsonObject> handling =
      bridge.handle(std::move(request), std::move(progress), cancel);
  const QJsonObject reply = co_await std::move(handling);
  calls->remove(cancel);
  if (cancel->isCancelled()) co_return;  // its connection was closed unanswered
  const QJsonObject response = MCPRPC::wrap(id, reply);
  link->send(connection, progressToken ? MCPHTTP::sseEvent(response) : jsonAnswer(response), true);
}

// The answer of one member of a batch; nothing for a cancelled call.
QCoro::Task<std::optional<QJsonObject>> answerMember(MCPBridge& bridge,
                                                     std::shared_ptr<MCPHTTPServer::Calls> calls,
                                                     QJsonObject request, QJsonValue id,
                                                     std::shared_ptr<CancelSignal> cancel) {
  QCoro::Task<QJsonObject> handling = bridge.handle(std::move(request), {}, cancel);
  const QJsonObject reply = co_await std::move(handling);
  calls->remove(cancel);
  if (cancel->isCancelled()) co_return std::nullopt;
  co_return MCPRPC::wrap(id, reply);
}

// Every member of a batch, the bridge's side by side; the array in the
// members' order once all have answered.
QCoro::Task<> answerBatch(MCPBridge& bridge, std::shared_ptr<MCPHTTPServer::Link> link,
                          std::shared_ptr<MCPHTTPServer::Calls> calls, quint64 connection,
                          QList<MCPRPC::Inbound> members, QString token, QString session) {
  std::vector<std::variant<QJsonObject, QCoro::Task<std::optional<QJsonObject>>>> answers;
  for (const MCPRPC::Inbound& m : members) {
    if (m.kind == MCPRPC::Inbound::Kind::notification) continue;
    if (m.kind == MCPRPC::Inbound::Kind::invalid) {
      answers.emplace_back(MCPRPC::error(QJsonValue::Null, m.code, m.message));
      continue;
    }
    if (m.method == u"initialize") {
      answers.emplace_back(
          MCPRPC::error(m.id, -32600, QStringLiteral("initialize cannot be batched")));
      continue;
    }
    if (m.method == u"ping") {
      answers.emplace_back(
          QJsonObject{{"jsonrpc", "2.0"}, {"id", m.id}, {"result", QJsonObject{}}});
      continue;
    }
    QJsonObject request;
    if (m.method == u"tools/list")
      request = QJsonObject{{"method", "list_tools"}, {"params", QJsonObject{{"token", token}}}};
    else if (m.method == u"tools/call")
      request = toolCall(m.params, token);
    if (request.isEmpty()) {
      answers.emplace_back(MCPRPC::error(m.id, -32601, QStringLiteral("Method not found")));
      continue;
    }
    answers.emplace_back(
        answerMember(bridge, calls, request, m.id, calls->add(connection, session, m.id, true)));
  }
  QJsonArray array;
  for (auto& a : answers) {
    if (QJsonObject* done = std::get_if<QJsonObject>(&a)) {
      array.append(*done);
      continue;
    }
    std::optional<QJsonObject> answered =
        co_await std::move(std::get<QCoro::Task<std::optional<QJsonObject>>>(a));
    if (answered) array.append(*answered);
  }
  if (array.isEmpty()) {
    link->send(connection, {}, true);
    co_return;
  }
  link->send(connection,
             MCPHTTP::response(200, QStringLiteral("OK"), QStringLiteral("application/json"),
                               QJsonDocument(array).toJson(QJsonDocument::Compact)),
             true);
}

}  // namespace

MCPHTTPServer& MCPHTTPServer::shared() {
  static MCPHTTPServer s(MCPBridge::shared());
  return s;
}

MCPHTTPServer::MCPHTTPServer(MCPBridge& bridge) : MCPHTTPServer(bridge, Limits{}) {}

MCPHTTPServer::MCPHTTPServer(MCPBridge& bridge, Limits limits)
    : bridge_(bridge),
      limits_(limits),
      link_(std::make_shared<Link>()),
      calls_(std::make_shared<Calls>()),
      thread_(new QThread),
      worker_(new Worker(this, limits)) {
  thread_->setObjectName(QStringLiteral("qor.mcp-http"));
  worker_->moveToThread(thread_);
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  link_->worker = worker_;
  thread_->start();
}

MCPHTTPServer::~MCPHTTPServer() {
  {
    std::lock_guard guard(link_->lock);
    link_->worker = nullptr;
  }
  QMetaObject::invokeMethod(
      worker_, [w = worker_] { w->shutdown(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete thread_;
}

quint16 MCPHTTPServer::requestedPort() {
  QString text = qEnvironmentVariable("QOR_MCP_PORT");
  if (text.startsWith(u'+')) text.remove(0, 1);
  if (text.isEmpty() || text.size() > 5) return kDefaultPort;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return kDefaultPort;
  const int value = text.toInt();
  return value <= 65535 ? quint16(value) : kDefaultPort;
}

void MCPHTTPServer::start() {
  if (boundPort_) return;
  const quint16 port = requestedPort();
  const QString app = QCoreApplication::applicationVersion();
  const QString version = app.isEmpty() ? QStringLiteral("dev") : app;
  QString error;
  bool inUse = false;
  quint16 bound = 0;
  QMetaObject::invokeMethod(
      worker_,
      [&] {
        error = worker_->listen(port, version, &bound);
        inUse = worker_->lastFailureWasInUse();
      },
      Qt::BlockingQueuedConnection);
  if (error.isEmpty()) {
    boundPort_ = bound;
    failure_.clear();
  } else {
    Log::outputLine(QStringLiteral("mcp-http"), QStringLiteral("listener failed: ") + error);
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(port);
    if (inUse) {
      // Whoever holds the port (another user, perhaps) receives the bearer
      // token of every client set up for it: that token dies now.
      MCPAccess::resetToken();
      MCPAccess::token();
      Log::outputLine(QStringLiteral("mcp-http"),
                      QStringLiteral("port ") + QString::number(port) +
                          QStringLiteral(" is held by another program; the token was renewed"));
      // The port is read from the environment only (requestedPort): the
      // advice names the variable and a port that is free now.
      failure_ = QStringLiteral("Port ") + QString::number(port) +
                 QStringLiteral(
                     " is held by another program, so agents can't reach qor over HTTP. qor "
                     "made a new token, so what agents send to that program is of no use to "
                     "it. Quit that program and switch qor off and on, or quit qor and start "
                     "it from a terminal on a free port: QOR_MCP_PORT=") +
                 QString::number(freePortAfter(port)) +
                 QStringLiteral(" qor-video. Then set up your agents again.");
    } else {
      failure_ = QStringLiteral("qor can't listen on ") + where + QStringLiteral(": ") + error;
    }
  }
  emit changed();
}

void MCPHTTPServer::stop() {
  QMetaObject::invokeMethod(
      worker_, [w = worker_] { w->closeListener(); }, Qt::BlockingQueuedConnection);
  const bool was = boundPort_ || !failure_.isEmpty();
  boundPort_.reset();
  failure_.clear();
  if (was) emit changed();
}

std::optional<QString> MCPHTTPServer::endpointURL() const {
  if (!boundPort_) return std::nullopt;
  return QStringLiteral("http://127.0.0.1:") + QString::number(*boundPort_) +
         QStringLiteral("/mcp");
}

int MCPHTTPServer::connectionCount() const { return worker_->open.load(); }

void MCPHTTPServer::bridgeCall(quint64 connection, QJsonObject request, QJsonValue id,
                               std::optional<QJsonValue> progressToken, QString session) {
  std::shared_ptr<CancelSignal> cancel = calls_->add(connection, session, id, false);
  answerCall(bridge_, link_, calls_, connection, std::move(request), std::move(id),
             std::move(progressToken), std::move(cancel));
}

void MCPHTTPServer::batchCall(quint64 connection, QList<MCPRPC::Inbound> members, QString token,
                              QString session) {
  answerBatch(bridge_, link_, calls_, connection, std::move(members), std::move(token),
              std::move(session));
}

void MCPHTTPServer::connectionLost(quint64 connection) {
  // Copies: a raised signal may end a call, which removes it from the list.
  std::vector<std::shared_ptr<CancelSignal>> gone;
  for (const Calls::Call& c : calls_->running)
    if (c.connection == connection) gone.push_back(c.cancel);
  for (const auto& cancel : gone) cancel->cancel();
}

void MCPHTTPServer::cancelCall(const QString& session, const QJsonValue& id) {
  std::vector<Calls::Call> named;
  for (const Calls::Call& c : calls_->running)
    if (c.session == session && c.id == id) named.push_back(c);
  for (const Calls::Call& c : named) {
    c.cancel->cancel();
    // The cancelled request is not answered: its own exchange ends here.
    if (!c.batched) link_->send(c.connection, {}, true);
  }
}

void MCPHTTPServer::noteClient(const QString& name) { bridge_.noteClient(name); }
