#include "Agent/MCP/MCPSocketServer.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <atomic>

// State shared with the transport's threads and the calls under way;
// outlives the server while either still holds it.
struct MCPSocketServer::Shared {
  Handler handler;
  std::atomic<bool> closing{false};
};

namespace {

QByteArray compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The call under way on one connection; `cancel` is touched on the main
// thread only.
struct CallState {
  std::function<void()> cancel;
};

}  // namespace

MCPSocketServer::MCPSocketServer(Handler handler) : MCPSocketServer(std::move(handler), Limits{}) {}

MCPSocketServer::MCPSocketServer(Handler handler, Limits limits)
    : shared_(std::make_shared<Shared>()) {
  shared_->handler = std::move(handler);
  LocalSocketServer::Handlers handlers;
  handlers.line = [shared = shared_](const LocalSocketServer::ConnectionPtr& connection,
                                     const QByteArray& line) {
    return answer(shared, connection, line);
  };
  handlers.tooManyLine = compact({{"id", QJsonValue::Null}, {"error", "Too many connections"}});
  handlers.tooLongLine = compact({{"id", QJsonValue::Null}, {"error", "Line too long"}});
  transport_ = std::make_unique<LocalSocketServer>(std::move(handlers), limits);
}

MCPSocketServer::~MCPSocketServer() {
  shared_->closing = true;
  transport_.reset();  // closes every connection and waits for its thread
}

MCPSocketServer::Outcome MCPSocketServer::start(const QString& path) {
  return transport_->start(path);
}

void MCPSocketServer::stop() { transport_->stop(); }

LocalSocketServer::Hold MCPSocketServer::answer(const std::shared_ptr<Shared>& shared,
                                                const LocalSocketServer::ConnectionPtr& connection,
                                                const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    connection->sendLine(compact({{"id", QJsonValue::Null}, {"error", "Bad JSON line"}}));
    return {};
  }
  const QJsonObject request = document.object();
  QJsonValue id = request.value(QStringLiteral("id"));
  if (id.isUndefined()) id = QJsonValue::Null;

  auto state = std::make_shared<CallState>();
  auto run = [](std::shared_ptr<Shared> shared, LocalSocketServer::ConnectionPtr connection,
                std::shared_ptr<CallState> state, QJsonObject request,
                QJsonValue id) -> QCoro::Task<> {
    Progress progress = [connection, id](const QString& message) {
      connection->sendLine(compact({{"id", id}, {"progress", QJsonObject{{"message", message}}}}));
    };
    Call call = shared->handler(std::move(request), std::move(progress));
    state->cancel = std::move(call.cancel);
    QJsonObject reply = co_await std::move(call.reply);
    state->cancel = {};
    reply.insert(QStringLiteral("id"),
                 reply.contains(QStringLiteral("id")) ? reply.value(QStringLiteral("id")) : id);
    connection->sendLine(compact(reply));
    connection->release();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return {};
  QMetaObject::invokeMethod(
      app,
      [=] {
        if (shared->closing) {
          connection->release();
          return;
        }
        // The task keeps itself alive until it has replied.
        run(shared, connection, state, request, id);
      },
      Qt::QueuedConnection);
  LocalSocketServer::Hold hold;
  hold.held = true;
  // The call under way stops on the main thread.
  hold.abandoned = [state] {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app,
          [state] {
            std::function<void()> stop = std::move(state->cancel);
            state->cancel = {};
            if (stop) stop();
          },
          Qt::QueuedConnection);
  };
  return hold;
}
