#include "Agent/MCP/MCPBridge.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPSocketServer.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/PlanGate.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <QTimer>

namespace {

const QString kUnauthorized = QStringLiteral(
    "Unauthorized. Call initialize with the token from qor \u2192 Settings \u2192 Connections.");
const QString kBridgeOff =
    QStringLiteral("The qor bridge is off. Turn it on in qor \u2192 Settings \u2192 Connections.");
const QString kBadToken =
    QStringLiteral("Bad or missing token. Copy it from qor \u2192 Settings \u2192 Connections.");

QJsonObject errorReply(const QString& text) { return QJsonObject{{"error", text}}; }

std::optional<QString> textParam(const QJsonObject& params, const QString& key) {
  const QJsonValue v = params.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

// The latest progress line any work posted during one call.
struct LatestStage {
  QMutex lock;
  std::optional<QString> text;
};

}  // namespace

MCPBridge& MCPBridge::shared() {
  static MCPBridge s;
  return s;
}

MCPBridge::MCPBridge() = default;

MCPBridge::~MCPBridge() = default;

QString MCPBridge::version() const {
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral("dev") : v;
}

QCoro::Task<QJsonObject> MCPBridge::handle(QJsonObject request, Progress progress,
                                           std::shared_ptr<CancelSignal> cancel) {
  const QJsonValue methodValue = request.value(QStringLiteral("method"));
  const QString method = methodValue.isString() ? methodValue.toString() : QString();
  const QJsonValue paramsValue = request.value(QStringLiteral("params"));
  const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject{};

  if (method == u"initialize") co_return initialize(params);
  if (!MCPAccess::isAuthorized(textParam(params, QStringLiteral("token"))))
    co_return errorReply(kUnauthorized);

  if (method == u"ping") {
    co_return QJsonObject{{"result", QJsonObject{
                                         {"app", "qor"},
                                         {"version", version()},
                                         {"project", store ? store->state().name : QString()},
                                         {"revision", store ? store->revision() : 0},
                                         {"agentRunning", session ? session->isRunning() : false},
                                     }}};
  }
  if (method == u"list_tools")
    co_return QJsonObject{{"result", QJsonObject{{"tools", toolList()}}}};
  if (method == u"call_tool") {
    const std::optional<QString> name = textParam(params, QStringLiteral("name"));
    if (!name) co_return errorReply(QStringLiteral("call_tool needs a name"));
    const QJsonValue inputValue = params.value(QStringLiteral("input"));
    const QJsonObject input = inputValue.isObject() ? inputValue.toObject() : QJsonObject{};
    // Tasks are built before their awaits (g++ 12 and awaited temporaries).
    QCoro::Task<QJsonObject> calling =
        callTool(*name, input, std::move(progress), std::move(cancel));
    QJsonObject reply = co_await std::move(calling);
    co_return reply;
  }
  co_return errorReply(QStringLiteral("Unknown method ") + method);
}

QJsonObject MCPBridge::initialize(const QJsonObject& params) {
  if (!MCPAccess::isEnabled()) return errorReply(kBridgeOff);
  if (!MCPAccess::isAuthorized(textParam(params, QStringLiteral("token"))))
    return errorReply(kBadToken);
  const std::optional<QString> client = textParam(params, QStringLiteral("client"));
  if (client && !client->isEmpty()) noteClient(*client);
  const QString reported = client.value_or(QStringLiteral("unknown"));
  if (!QorAnalytics::isOptedOut())
    QorAnalytics::capture(QStringLiteral("mcp_connected"),
                          {{"client", reported}, {"signed_in", QorAccount::signedInFlag()}});
  return QJsonObject{
      {"result",
       QJsonObject{{"app", "qor"}, {"version", version()}, {"protocol", 1}, {"client", reported}}}};
}

void MCPBridge::noteClient(const QString& name) {
  if (name.isEmpty()) return;
  static const QHash<QString, QString> kKnown{
      {"claude-code", "Claude Code"}, {"claude_code", "Claude Code"},
      {"claude", "Claude Code"},      {"claude-desktop", "Claude Desktop"},
      {"cursor", "Cursor"},           {"codex", "Codex"},
      {"windsurf", "Windsurf"},       {"zed", "Zed"},
  };
  const auto hit = kKnown.constFind(name.toLower());
  if (hit != kKnown.constEnd()) {
    clientName = hit.value();
    return;
  }
  QString spaced = name;
  spaced.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
  QStringList words = spaced.split(QLatin1Char(' '));
  for (QString& w : words)
    if (!w.isEmpty()) w = w.left(1).toUpper() + w.mid(1).toLower();
  clientName = words.join(QLatin1Char(' '));
}

QCoro::Task<QJsonObject> MCPBridge::callTool(QString name, QJsonObject input, Progress progress,
                                             std::shared_ptr<CancelSignal> cancel) {
  const bool mutating = !MCPAccess::readOnly().contains(name);
  if (!QorAnalytics::isOptedOut())
    QorAnalytics::capture(
        QStringLiteral("mcp_tool_called"),
        {{"tool", name}, {"mutating", mutating}, {"signed_in", QorAccount::signedInFlag()}});
  std::optional<QJsonObject> refusal;
  if (store) refusal = PlanGate::refusal(name, store->state().plan);
  if (refusal) co_return textResult(*refusal);

  QCoro::Task<QJsonObject> dispatching =
      dispatch(name, input, std::move(progress), std::move(cancel));
  QJsonObject reply = co_await std::move(dispatching);

  const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
  const bool isError = result.value(QStringLiteral("isError")).toBool(false);
  if (!isError && mutating && name != u"run_qor_agent")
    NotificationHub::shared().post(
        QStringLiteral("qor.bridgeEdit"),
        QVariantMap{{"client", clientName}, {"name", name}, {"input", input.toVariantMap()}});
  co_return reply;
}

QJsonObject MCPBridge::textResult(const QJsonValue& value) {
  const bool isError = value.isObject() && value.toObject().contains(QStringLiteral("error"));
  QString text;
  if (value.isObject())
    text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  else if (value.isArray())
    text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  else {
    // A fragment: serialised as the single element of an array, brackets cut.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    text = QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
  }
  return QJsonObject{
      {"result", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                             {"isError", isError}}}};
}

QJsonObject MCPBridge::toolReply(const ToolResult& result) {
  if (!result.isImage()) return textResult(result.json);
  return QJsonObject{
      {"result",
       QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "image"},
                                                      {"data", result.base64},
                                                      {"mimeType", result.mediaType}},
                                          QJsonObject{{"type", "text"}, {"text", result.text}}}},
                   {"isError", false}}}};
}

QJsonArray MCPBridge::toolList() {
  QSet<QString> own;  // served by the bridge itself: listed once, from bridgeTools()
  for (const QJsonValue& t : bridgeTools()) own.insert(t.toObject().value("name").toString());
  QJsonArray tools;
  for (const QJsonValue& entry : ToolCatalogue::definitions()) {
    const QJsonObject d = entry.toObject();
    const QJsonValue name = d.value(QStringLiteral("name"));
    if (!name.isString() || !d.contains(QStringLiteral("input_schema"))) continue;
    const QString n = name.toString();
    // approve_plan: only the person in front of qor approves a plan.
    if (n == u"web_search" || n == u"delegate_research" || n == u"approve_plan") continue;
    if (own.contains(n)) continue;
    const QJsonValue description = d.value(QStringLiteral("description"));
    tools.append(QJsonObject{{"name", n},
                             {"description", description.isString() ? description.toString() : ""},
                             {"inputSchema", d.value(QStringLiteral("input_schema"))}});
  }
  for (const QJsonValue& t : bridgeTools()) tools.append(t);
  return tools;
}

QCoro::Task<QJsonObject> MCPBridge::executeWithHeartbeat(QString name, QJsonObject input,
                                                         Progress progress,
                                                         std::shared_ptr<CancelSignal> cancel) {
  auto stage = std::make_shared<LatestStage>();
  NotificationHub& hub = NotificationHub::shared();
  const ObserverToken observer =
      hub.addObserver(QStringLiteral("qor.agentProgress"), [stage](const QVariant& payload) {
        if (payload.typeId() != QMetaType::QString) return;
        QMutexLocker lock(&stage->lock);
        stage->text = payload.toString();
      });
  // Ticks only while the tool is suspended: the main thread runs both.
  QTimer beat;
  beat.setInterval(heartbeat.periodMs);
  int elapsed = 0;
  const int step = heartbeat.stepSeconds;
  QObject::connect(&beat, &QTimer::timeout, [&elapsed, step, stage, name, progress] {
    elapsed += step;
    QString message =
        name + QStringLiteral(" \u00b7 ") + QString::number(elapsed) + QLatin1Char('s');
    {
      QMutexLocker lock(&stage->lock);
      if (stage->text) message += QStringLiteral(" \u00b7 ") + *stage->text;
    }
    if (progress) progress(message);
  });
  beat.start();
  // A cancelled call reports no more progress; an export it started stops.
  QMetaObject::Connection stopping;
  if (cancel)
    stopping = QObject::connect(
        cancel.get(), &CancelSignal::cancelled, &beat, [&beat, name, exporter = exporter] {
          beat.stop();
          if (name == u"export_video" && exporter && exporter->isExporting()) exporter->cancel();
        });
  CrashSentry::setBridgeClient(clientName);

  ToolResult result = ToolResult::fromJson(QJsonObject{{"error", "The editor is not ready yet"}});
  if (cancel && cancel->isCancelled()) {
    result = ToolResult::fromJson(
        QJsonObject{{"error", name + QStringLiteral(" was cancelled before it started")}});
  } else if (toolRunner || executor) {
    std::optional<QCoro::Task<ToolResult>> running;
    {
      // The body takes its call's cancellation while it starts.
      const ToolCallCancel::Scope scope(cancel);
      running.emplace(toolRunner ? toolRunner(name, input) : executor->execute(name, input));
    }
    result = co_await std::move(*running);
  }

  CrashSentry::setBridgeClient(std::nullopt);
  QObject::disconnect(stopping);
  beat.stop();
  hub.removeObserver(observer);
  co_return toolReply(result);
}

QString MCPBridge::socketPath() {
  const QString env = qEnvironmentVariable("QOR_MCP_SOCKET");
  if (!env.isEmpty()) return env;
  return AppPaths::dataFile(QStringLiteral("mcp.sock"));
}

void MCPBridge::startSocket() {
  if (!executor || serverFD() >= 0) return;
  if (!socket_)
    socket_ = std::make_unique<MCPSocketServer>(
        [this](QJsonObject request, MCPSocketServer::Progress progress) {
          auto cancel = std::make_shared<CancelSignal>();
          return MCPSocketServer::Call{handle(std::move(request), std::move(progress), cancel),
                                       [cancel] { cancel->cancel(); }};
        });
  socket_->start(socketPath());
}

void MCPBridge::stop() {
  if (socket_) socket_->stop();
}

void MCPBridge::stopOnExit() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { stop(); });
  QObject::connect(
      &TerminationSignal::instance(), &TerminationSignal::received, this, [this] { stop(); },
      Qt::DirectConnection);
}

int MCPBridge::serverFD() const { return socket_ ? socket_->fd() : -1; }
