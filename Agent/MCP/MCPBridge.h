#pragma once
// The one object through which outside agents (MCP clients) reach the
// editor. Both transports feed it one request at a time, as a JSON object
// {"method", "params"}, and get back a reply holding exactly one of "result"
// (an object) or "error" (a text for the calling agent):
//
//   method        needs token   reply
//   initialize    in params     {"app", "version", "protocol": 1, "client"}
//   ping          yes           {"app", "version", "project", "revision",
//                               "agentRunning"}
//   list_tools    yes           {"tools": the catalogue, then bridgeTools()}
//   call_tool     yes           {"content": [...], "isError"}
//
// Every request but "initialize" carries the token itself; the bridge keeps
// no per-client state beyond the display name of the latest client. A call
// runs on the bridge's own executor over the same store the user and the
// chat agent edit, behind the plan gate, with a progress heartbeat; after an
// editing tool whose result is not an error, "qor.bridgeEdit" tells the chat.
//
// "approve_plan" is neither listed nor run for outside agents: a bearer token
// names a client program, not the person the plan gate asks; the user
// approves in qor itself.
//
// Cancellation: a transport hands in a CancelSignal per request and raises
// it when the client cancels the request or goes away. The call then stops
// where it can: "run_qor_agent" stops the in-app agent's run, "export_video"
// cancels the export, and every catalogue tool finds the signal as its
// call's cancellation (ToolCallCancel), so it changes the document no more.
// The reply still comes once the tool has ended; the transport drops it.
//
// Thread contract: every member runs on the main thread. Transports call
// handle() from the main thread (hopping there themselves) and may call the
// progress callback's target from any thread; the callback they hand in must
// be safe to call from the main thread at any time until handle() returns.

#include "Agent/Executor/AgentExecutor.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AgentSession;
class CancelSignal;
class Exporter;
class MCPSocketServer;
class PlaybackController;
class ProjectPersistence;
class ProjectStore;
class TakeStores;

class MCPBridge : public QObject {
  Q_OBJECT

 public:
  // One progress line for the client; safe to call from any thread.
  using Progress = std::function<void(const QString& message)>;

  static MCPBridge& shared();
  MCPBridge();
  ~MCPBridge() override;

  // Set once at start-up, before a listener starts; the application outlives
  // every client.
  QPointer<ProjectStore> store;
  QPointer<PlaybackController> playback;
  QPointer<Exporter> exporter;
  QPointer<AgentSession> session;
  QPointer<ProjectPersistence> persistence;
  QPointer<TakeStores> takes;             // what list_takes and take_action work on
  std::optional<AgentExecutor> executor;  // the bridge's own, without persistence
  QString clientName = QStringLiteral("an agent");

  // The progress heartbeat of a catalogue tool: one message every `periodMs`
  // while the tool is suspended, counting `stepSeconds` per message.
  struct Heartbeat {
    int periodMs = 5000;
    int stepSeconds = 5;
  };
  Heartbeat heartbeat;

  // Runs a catalogue tool; the bridge's executor when empty (tests replace it
  // with tools whose timing they control).
  std::function<QCoro::Task<ToolResult>(QString name, QJsonObject input)> toolRunner;

  // Answers one request; never throws, always replies. `cancel` (may be
  // null) is raised by the transport to stop the call (see above).
  QCoro::Task<QJsonObject> handle(QJsonObject request, Progress progress = {},
                                  std::shared_ptr<CancelSignal> cancel = {});

  // Records a client's display name: the known-client table, else the name
  // with "-" and "_" as spaces and each word capitalised. Empty: no change.
  void noteClient(const QString& name);

  // The tool list served to clients: the catalogue without the provider's
  // and the research tools and without "approve_plan", then bridgeTools().
  static QJsonArray toolList();
  // The six bridge-only tools, in order.
  static const QJsonArray& bridgeTools();
  // {"result": {"content": [{"type": "text", "text": JSON with sorted keys}],
  // "isError": value is an object holding "error"}}.
  static QJsonObject textResult(const QJsonValue& value);
  // The reply for a tool result (an image answers image then caption).
  static QJsonObject toolReply(const ToolResult& result);

  // Runs one authorized tool by name: the bridge-only tools here, the voice
  // consent gate, everything else on the executor with the heartbeat.
  QCoro::Task<QJsonObject> dispatch(QString name, QJsonObject input, Progress progress,
                                    std::shared_ptr<CancelSignal> cancel = {});

  // The take tools' bodies over `takes` (none: no group).
  static QJsonArray takeList(TakeStores* takes);
  static QJsonObject takeAction(TakeStores* takes, const QJsonObject& input);

  // The socket transport. `socketPath()` is QOR_MCP_SOCKET when set and not
  // empty, else "<data folder>/mcp.sock".
  static QString socketPath();
  // Opens the socket: nothing without an executor or when one is open, or
  // when another live process serves the path.
  void startSocket();
  // Closes the listening socket and removes its file; accepted connections
  // go on and are refused by the token check while the switch is off.
  void stop();
  // Closes the socket and removes its file on every orderly end of the
  // process: the application's quit and SIGTERM (TerminationSignal, which
  // ends the process without static destructors). Called once at start-up.
  void stopOnExit();
  // The listening descriptor; -1 while closed.
  int serverFD() const;

 private:
  QCoro::Task<QJsonObject> callTool(QString name, QJsonObject input, Progress progress,
                                    std::shared_ptr<CancelSignal> cancel);
  QCoro::Task<QJsonObject> executeWithHeartbeat(QString name, QJsonObject input, Progress progress,
                                                std::shared_ptr<CancelSignal> cancel);
  QCoro::Task<QJsonObject> runQorAgent(QJsonObject input, Progress progress,
                                       std::shared_ptr<CancelSignal> cancel);
  QJsonObject newProject(const QJsonObject& input);
  QJsonObject openProject(const QJsonObject& input);
  QJsonObject saveProject(const QJsonObject& input);
  QJsonObject initialize(const QJsonObject& params);
  QString version() const;

  std::unique_ptr<MCPSocketServer> socket_;
};
