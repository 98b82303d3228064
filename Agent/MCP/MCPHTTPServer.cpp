#include "Agent/MCP/MCPHTTPServer.h"

#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"
#include "Agent/MCP/MCPHTTP.h"
#include "Agent/MCP/MCPRPC.h"
#include "Agent/Session/AgentSession.h"
#include "Engine/Export/Exporter.h"
#include "Platform/Log.h"
#include "Platform/PeerOwner.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <unordered_map>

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

// Stops what a gone client's call started, where the tool can stop: the
// in-app agent's run (which this call started: a second brief is refused
// while one runs) and the export (one at a time; this call awaits it).
void cancelForGoneClient(MCPBridge& bridge, const QString& tool) {
  if (tool == u"run_qor_agent" && bridge.session && bridge.session->isRunning())
    bridge.session->stop();
  else if (tool == u"export_video" && bridge.exporter && bridge.exporter->isExporting())
    bridge.exporter->cancel();
}

}  // namespace

// The main thread's way to the network thread. `worker` is cleared under
// `lock` before the worker goes, so a post never reaches a deleted worker.
struct MCPHTTPServer::Link {
  std::mutex lock;
  Worker* worker = nullptr;
  void send(quint64 connection, QByteArray bytes, bool close);
};

// Calls under way, by connection (main thread only).
struct MCPHTTPServer::Calls {
  QHash<quint64, QString> running;  // connection -> tool name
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
      if (int(connections_.size()) >= limits_.maxConnections) {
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
    const QString authorization =
        request.header(QStringLiteral("authorization")).value_or(QString());
    const QString token =
        authorization.startsWith(QStringLiteral("Bearer ")) ? authorization.mid(7) : QString();
    const MCPRPC::Inbound message = MCPRPC::decode(request.body);
    switch (message.kind) {
      case MCPRPC::Inbound::Kind::invalid:
        answer(id, jsonAnswer(MCPRPC::error(QJsonValue::Null, message.code, message.message)));
        return;
      case MCPRPC::Inbound::Kind::notification:
        answer(id, emptyAnswer(202, QStringLiteral("Accepted")));
        return;
      case MCPRPC::Inbound::Kind::request:
        dispatch(id, message, token, request);
        return;
    }
  }

  void dispatch(quint64 id, const MCPRPC::Inbound& message, const QString& token,
                const MCPHTTP::Request& request) {
    if (!MCPAccess::isAuthorized(token)) {
      answer(id, emptyAnswer(401, QStringLiteral("Unauthorized"),
                             {{QStringLiteral("WWW-Authenticate"),
                               QStringLiteral("Bearer realm=\"qor\"")}}));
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
      answer(id, jsonAnswer(QJsonObject{{"jsonrpc", "2.0"},
                                        {"id", message.id},
                                        {"result", MCPRPC::initializeResult(version, version_)}}));
      return;
    }
    if (method == u"ping") {
      answer(id, jsonAnswer(QJsonObject{
                     {"jsonrpc", "2.0"}, {"id", message.id}, {"result", QJsonObject{}}}));
      return;
    }
    if (method == u"tools/list") {
      call(id, QJsonObject{{"method", "list_tools"}, {"params", QJsonObject{{"token", token}}}},
           message.id, std::nullopt, QString());
      return;
    }
    if (method == u"tools/call") {
      const QJsonValue name = params.value("name");
      const QJsonValue arguments = params.value("arguments");
      const QString tool = name.isString() ? name.toString() : QString();
      const QJsonObject bridgeRequest{
          {"method", "call_tool"},
          {"params",
           QJsonObject{{"token", token},
                       {"name", tool},
                       {"input", arguments.isObject() ? arguments.toObject() : QJsonObject{}}}}};
      std::optional<QJsonValue> progressToken;
      const QJsonValue meta = params.value("_meta");
      if (meta.isObject() && meta.toObject().contains("progressToken"))
        progressToken = meta.toObject().value("progressToken");
      const bool stream = progressToken && request.header(QStringLiteral("accept"))
                                               .value_or(QString())
                                               .contains(QStringLiteral("text/event-stream"));
      if (stream) send(id, kStreamHead, false);
      call(id, bridgeRequest, message.id, stream ? progressToken : std::nullopt, tool);
      return;
    }
    answer(id, jsonAnswer(MCPRPC::error(message.id, -32601, QStringLiteral("Method not found"))));
  }

  void call(quint64 id, const QJsonObject& bridgeRequest, const QJsonValue& rpcID,
            const std::optional<QJsonValue>& progressToken, const QString& tool) {
    const auto hit = connections_.find(id);
    if (hit == connections_.end()) return;
    hit->second.inCall = true;
    QMetaObject::invokeMethod(
        owner_,
        [owner = owner_, id, bridgeRequest, rpcID, progressToken, tool] {
          owner->bridgeCall(id, bridgeRequest, rpcID, progressToken, tool);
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
                         std::optional<QJsonValue> progressToken) {
  MCPBridge::Progress progress;
  if (progressToken) {
    auto count = std::make_shared<int>(0);
    progress = [link, connection, token = *progressToken, count](const QString& message) {
      link->send(connection,
                 MCPHTTP::sseEvent(MCPRPC::progressNotification(token, ++*count, message)), false);
    };
  }
  // Built before the await (g++ 12 and awaited temporaries).
  QCoro::Task<QJsonObject> handling = bridge.handle(std::move(request), std::move(progress));
  const QJsonObject reply = co_await std::move(handling);
  calls->running.remove(connection);
  const QJsonObject response = MCPRPC::wrap(id, reply);
  link->send(connection, progressToken ? MCPHTTP::sseEvent(response) : jsonAnswer(response), true);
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
      failure_ = QStringLiteral("Port ") + QString::number(port) +
                 QStringLiteral(
                     " is held by another program, so agents can't reach qor over HTTP. qor "
                     "made a new token, so what agents send to that program is of no use to "
                     "it. Quit that program and switch qor off and on, or start qor with "
                     "QOR_MCP_PORT set to a free port; then set up your agents again.");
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
                               std::optional<QJsonValue> progressToken, QString tool) {
  calls_->running.insert(connection, tool);
  answerCall(bridge_, link_, calls_, connection, std::move(request), std::move(id),
             std::move(progressToken));
}

void MCPHTTPServer::connectionLost(quint64 connection) {
  const auto hit = calls_->running.constFind(connection);
  if (hit != calls_->running.constEnd()) cancelForGoneClient(bridge_, hit.value());
}

void MCPHTTPServer::noteClient(const QString& name) { bridge_.noteClient(name); }
