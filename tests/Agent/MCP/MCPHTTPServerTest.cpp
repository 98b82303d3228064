// The loopback HTTP server over a real bridge: routing and statuses, the
// token, streamed progress, the port rule, its caps, and a gone client's
// call being stopped.

#include "McpFixture.h"
#include "McpHttpClient.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/ExporterPeer.h"
#include "Agent/MCP/MCPRPC.h"
#include "Agent/Model/CancelSignal.h"
#include "Platform/Log.h"
#include "support/OtherUser.h"

#include <QCoroTimer>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace {

using namespace mcptest;
using namespace std::chrono_literals;

struct HttpServer : McpFixture {
  std::unique_ptr<MCPHTTPServer> server;
  quint16 port = 0;

  void startServer(MCPHTTPServer::Limits limits = {}) {
    qputenv("QOR_MCP_PORT", "0");
    server = std::make_unique<MCPHTTPServer>(bridge, limits);
    server->start();
    qunsetenv("QOR_MCP_PORT");
    ASSERT_TRUE(server->boundPort());
    port = *server->boundPort();
  }
  void SetUp() override {
    McpFixture::SetUp();
    startServer();
  }
  void TearDown() override {
    server.reset();
    McpFixture::TearDown();
  }

  QByteArray host() const { return "Host: 127.0.0.1:" + QByteArray::number(port); }
  QByteArray post(const QJsonObject& message, QList<QByteArray> headers = {}) const {
    headers.prepend(host());
    return httpRequest("POST", "/mcp", headers, rpcBody(message));
  }
  HttpAnswer rpc(const QJsonObject& message, const QByteArray& auth = {}) {
    const QByteArray a = auth.isNull() ? "Authorization: Bearer " + kToken.toUtf8() : auth;
    return exchange(port, post(message, a.isEmpty() ? QList<QByteArray>{} : QList{a}));
  }
};

const QJsonObject kPing{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}};

TEST_F(HttpServer, StatusTable) {
  const QByteArray auth = "Authorization: Bearer " + kToken.toUtf8();
  const QByteArray ping = rpcBody(kPing);
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;
  };
  const QList<Case> cases = {
      {"GET", httpRequest("GET", "/mcp", {host()}), 405},
      {"DELETE", httpRequest("DELETE", "/mcp", {host()}), 405},
      {"OPTIONS", httpRequest("OPTIONS", "/mcp", {host()}), 405},
      {"HEAD", httpRequest("HEAD", "/mcp", {host()}), 405},
      {"GET from a refused origin",
       httpRequest("GET", "/mcp", {host(), "Origin: http://evil.example"}), 403},
      {"upper-case path", httpRequest("POST", "/MCP", {host(), auth}, ping), 404},
      {"trailing slash", httpRequest("POST", "/mcp/", {host(), auth}, ping), 404},
      {"root", httpRequest("GET", "/", {host()}), 404},
      {"query string", httpRequest("POST", "/mcp?session=1", {host(), auth}, ping), 200},
      {"rebound host name",
       httpRequest("POST", "/mcp", {"Host: evil.example:" + QByteArray::number(port), auth}, ping),
       403},
      {"another port in Host", httpRequest("POST", "/mcp", {"Host: localhost:1", auth}, ping), 403},
      {"localhost",
       httpRequest("POST", "/mcp", {"Host: localhost:" + QByteArray::number(port), auth}, ping),
       200},
      {"local origin",
       httpRequest("POST", "/mcp", {host(), auth, "Origin: http://localhost:5173"}, ping), 200},
      {"chunked", "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
      {"no length", "POST /mcp HTTP/1.1\r\n\r\n", 411},
      {"too large", "POST /mcp HTTP/1.1\r\nContent-Length: 10485761\r\n\r\n", 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer a = exchange(port, c.bytes);
    EXPECT_TRUE(a.closed);
    EXPECT_EQ(a.status, c.status) << a.head.toStdString();
    if (c.status == 405) {
      EXPECT_EQ(a.header("Allow"), "POST");
    }
    if (c.status != 200) {
      EXPECT_EQ(a.header("Content-Length"), "0");
    }
    EXPECT_EQ(a.header("Connection"), "close");
    EXPECT_TRUE(a.header("Access-Control-Allow-Origin").isEmpty());
  }
}

TEST_F(HttpServer, MessagesAnsweredBeforeAnyTokenCheck) {
  const HttpAnswer note = rpc({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, "");
  EXPECT_EQ(note.status, 202);
  EXPECT_TRUE(note.body.isEmpty());

  const HttpAnswer garbage = exchange(port, httpRequest("POST", "/mcp", {host()}, "{not json"));
  EXPECT_EQ(garbage.status, 200);
  EXPECT_EQ(garbage.header("Content-Type"), "application/json");
  EXPECT_EQ(garbage.json(), MCPRPC::error(QJsonValue::Null, -32700, "Parse error"));

  const HttpAnswer batch =
      exchange(port, httpRequest("POST", "/mcp", {host(), "MCP-Protocol-Version: 2025-06-18"},
                                 "[" + rpcBody(kPing) + "]"));
  EXPECT_EQ(batch.json(), MCPRPC::error(QJsonValue::Null, -32600, "batching not supported"));

  const HttpAnswer unknown = rpc({{"jsonrpc", "2.0"}, {"id", "r"}, {"method", "resources/list"}});
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.json(), MCPRPC::error("r", -32601, "Method not found"));
}

TEST_F(HttpServer, EveryRequestNeedsTheBearerToken) {
  const QJsonObject initialize{
      {"jsonrpc", "2.0"},
      {"id", 0},
      {"method", "initialize"},
      {"params", QJsonObject{{"protocolVersion", "2025-06-18"},
                             {"clientInfo", QJsonObject{{"name", "claude-code"}}}}}};
  struct Case {
    const char* name;
    QByteArray auth;
  };
  const Case refused[] = {
      {"missing", ""},
      {"lower-case scheme", "Authorization: bearer " + kToken.toUtf8()},
      {"wrong token", "Authorization: Bearer 00000000000000000000000000000000"},
      {"two spaces", "Authorization: Bearer  " + kToken.toUtf8()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    for (const QJsonObject& message : {initialize, kPing}) {
      const HttpAnswer a = rpc(message, c.auth);
      EXPECT_EQ(a.status, 401);
      EXPECT_EQ(a.header("WWW-Authenticate"), "Bearer realm=\"qor\"");
    }
  }
  const HttpAnswer ok = rpc(initialize);
  ASSERT_EQ(ok.status, 200);
  const QJsonObject answered = ok.json();
  EXPECT_EQ(answered["result"].toObject(),
            MCPRPC::initializeResult(QStringLiteral("2025-06-18"), QStringLiteral("dev")));
  EXPECT_EQ(answered["id"], QJsonValue(0));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return bridge.clientName == "Claude Code"; }));
  EXPECT_EQ(rpc(kPing).json(),
            (QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonObject{}}}));

  UserDefaults::standard().setBool(MCPAccess::kEnabledKey, false);
  EXPECT_EQ(rpc(initialize).status, 401);
  EXPECT_EQ(rpc(kPing).status, 401);
}

TEST_F(HttpServer, ToolsListAndPlainCallsAnswerOneJsonBody) {
  const QByteArray sse = "Accept: application/json, text/event-stream";
  const QByteArray auth = "Authorization: Bearer " + kToken.toUtf8();
  const HttpAnswer list =
      exchange(port, post({{"jsonrpc", "2.0"},
                           {"id", 2},
                           {"method", "tools/list"},
                           {"params", QJsonObject{{"_meta", QJsonObject{{"progressToken", 1}}}}}},
                          {auth, sse}));
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.header("Content-Type"), "application/json");
  const QJsonObject listed = list.json();
  const QJsonArray tools = listed["result"]["tools"].toArray();
  EXPECT_EQ(tools.last()["name"].toString(), "run_qor_agent");

  bridge.toolRunner = [](QString name, QJsonObject) -> QCoro::Task<ToolResult> {
    co_return ToolResult::fromJson(QJsonObject{{"ran", name}});
  };
  const HttpAnswer call =
      exchange(port, post({{"jsonrpc", "2.0"},
                           {"id", 3},
                           {"method", "tools/call"},
                           {"params", QJsonObject{{"name", "get_project_state"}}}},
                          {auth, sse}));
  ASSERT_EQ(call.status, 200);
  EXPECT_EQ(call.header("Content-Type"), "application/json");
  const QJsonObject called = call.json();
  EXPECT_EQ(called["id"], QJsonValue(3));
  EXPECT_EQ(called["result"]["content"][0]["text"].toString(), "{\"ran\":\"get_project_state\"}");
}

TEST_F(HttpServer, AStreamedCallSendsProgressThenTheResponse) {
  bridge.heartbeat = {20, 5};
  bridge.toolRunner = [](QString, QJsonObject) -> QCoro::Task<ToolResult> {
    co_await QCoro::sleepFor(150ms);
    co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
  };
  const QJsonObject call{{"jsonrpc", "2.0"},
                         {"id", 9},
                         {"method", "tools/call"},
                         {"params", QJsonObject{{"name", "render_preview"},
                                                {"_meta", QJsonObject{{"progressToken", "p-1"}}}}}};
  // Stopping the listener does not end an exchange under way.
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
  client.write(post(call, {"Authorization: Bearer " + kToken.toUtf8(),
                           "Accept: application/json, text/event-stream"}));
  QByteArray got;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    got += client.readAll();
    return got.contains("data: ");
  }));
  server->stop();
  EXPECT_FALSE(server->endpointURL());
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    got += client.readAll();
    return client.state() == QAbstractSocket::UnconnectedState;
  }));
  got += client.readAll();
  const HttpAnswer a = splitAnswer(got, true);
  EXPECT_EQ(a.head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: "
            "no-store\r\nConnection: close");
  QList<QByteArray> events = a.body.split('\n');
  events.removeAll(QByteArray());
  ASSERT_GE(events.size(), 2) << a.body.toStdString();
  for (qsizetype i = 0; i + 1 < events.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(events[i].startsWith("data: "));
    const QJsonObject n = QJsonDocument::fromJson(events[i].mid(6)).object();
    EXPECT_EQ(n["method"].toString(), "notifications/progress");
    EXPECT_EQ(n["params"]["progressToken"].toString(), "p-1");
    EXPECT_EQ(n["params"]["progress"].toInt(), i + 1);
    EXPECT_EQ(n["params"]["message"].toString(),
              "render_preview \u00b7 " + QString::number(5 * (i + 1)) + "s");
  }
  const QJsonObject last = QJsonDocument::fromJson(events.last().mid(6)).object();
  EXPECT_EQ(last["id"], QJsonValue(9));
  EXPECT_EQ(last["result"]["content"][0]["text"].toString(), "{\"ok\":true}");
  EXPECT_TRUE(a.body.endsWith("\n\n"));
}

TEST_F(HttpServer, BytesAfterTheRequestAreIgnored) {
  const HttpAnswer a = exchange(port, post(kPing, {"Authorization: Bearer " + kToken.toUtf8()}) +
                                          "GET /mcp HTTP/1.1\r\n\r\n");
  EXPECT_EQ(a.status, 200);
  const QJsonObject pong = a.json();
  EXPECT_EQ(pong["id"], QJsonValue(1));
  EXPECT_FALSE(a.body.contains("HTTP/1.1"));
}

TEST_F(HttpServer, AClientThatLeavesMidRunStopsTheAgentRun) {
  session->setRunLoop([](AgentSession& s, AgentSession::RunContext) -> QCoro::Task<> {
    while (!s.isStopping()) co_await QCoro::sleepFor(5ms);
  });
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
  client.write(post({{"jsonrpc", "2.0"},
                     {"id", 1},
                     {"method", "tools/call"},
                     {"params", QJsonObject{{"name", "run_qor_agent"},
                                            {"arguments", QJsonObject{{"prompt", "cut it"}}}}}},
                    {"Authorization: Bearer " + kToken.toUtf8()}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  client.abort();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == 0; }));
}

// A request held open on its own connection, read as bytes arrive.
struct OpenExchange {
  QTcpSocket socket;
  QByteArray got;

  OpenExchange(quint16 port, const QByteArray& bytes) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(bytes);
  }
  bool closed() {
    got += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  }
};

TEST_F(HttpServer, ProtocolVersionsFollowTheNegotiationRule) {
  const QByteArray auth = "Authorization: Bearer " + kToken.toUtf8();
  struct Case {
    const char* name;
    QList<QByteArray> headers;
    int status;
  };
  const Case cases[] = {
      {"no header", {auth}, 200},
      {"latest", {auth, "MCP-Protocol-Version: 2025-06-18"}, 200},
      {"oldest", {auth, "MCP-Protocol-Version: 2024-11-05"}, 200},
      {"unsupported", {auth, "MCP-Protocol-Version: 1999-01-01"}, 400},
      {"unsupported, no token", {"MCP-Protocol-Version: 2099-01-01"}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer a = exchange(port, post(kPing, c.headers));
    EXPECT_EQ(a.status, c.status) << a.head.toStdString();
    if (c.status == 400) {
      const QJsonObject refusal = a.json();
      EXPECT_EQ(refusal["error"]["code"].toInt(), -32600);
      EXPECT_TRUE(refusal["error"]["message"].toString().contains("2025-06-18"));
    }
  }

  // A version the server lacks is answered with its latest, as the shim does.
  for (const char* asked : {"1999-01-01", "2025-06-18", "2025-03-26"}) {
    SCOPED_TRACE(asked);
    const HttpAnswer a = rpc({{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "initialize"},
                              {"params", QJsonObject{{"protocolVersion", asked}}}});
    ASSERT_EQ(a.status, 200);
    const QJsonObject answered = a.json();
    EXPECT_EQ(answered["result"]["protocolVersion"].toString(),
              QString(asked) == "1999-01-01" ? "2025-06-18" : asked);
    EXPECT_FALSE(a.header("Mcp-Session-Id").isEmpty());
  }
}

TEST_F(HttpServer, BatchesOnlyUnderAVersionThatHasThem) {
  bridge.toolRunner = [](QString name, QJsonObject) -> QCoro::Task<ToolResult> {
    co_await QCoro::sleepFor(20ms);
    co_return ToolResult::fromJson(QJsonObject{{"ran", name}});
  };
  const QByteArray auth = "Authorization: Bearer " + kToken.toUtf8();
  const QByteArray body = "[" + rpcBody(kPing) + "," +
                          rpcBody({{"jsonrpc", "2.0"},
                                   {"id", 2},
                                   {"method", "tools/call"},
                                   {"params", QJsonObject{{"name", "get_project_state"}}}}) +
                          R"(,{"jsonrpc":"2.0","method":"notifications/initialized"},7,)" +
                          R"({"jsonrpc":"2.0","id":3,"method":"initialize"},)" +
                          R"({"jsonrpc":"2.0","id":4,"method":"resources/list"}])";
  const QJsonArray answered{
      QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonObject{}}},
      MCPRPC::wrap(2, MCPBridge::textResult(QJsonObject{{"ran", "get_project_state"}})),
      MCPRPC::error(QJsonValue::Null, -32600, "Invalid Request"),
      MCPRPC::error(3, -32600, "initialize cannot be batched"),
      MCPRPC::error(4, -32601, "Method not found"),
  };
  for (const QByteArray& version : {QByteArray(), QByteArray("MCP-Protocol-Version: 2025-03-26")}) {
    SCOPED_TRACE(version.toStdString());
    QList<QByteArray> headers{host(), auth};
    if (!version.isEmpty()) headers << version;
    const HttpAnswer a = exchange(port, httpRequest("POST", "/mcp", headers, body));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.header("Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(a.body).array(), answered) << a.body.toStdString();
  }
  for (const char* version : {"2025-06-18", "2024-11-05"}) {
    SCOPED_TRACE(version);
    const HttpAnswer a = exchange(
        port, httpRequest("POST", "/mcp",
                          {host(), auth, QByteArray("MCP-Protocol-Version: ") + version}, body));
    EXPECT_EQ(a.json(), MCPRPC::error(QJsonValue::Null, -32600, "batching not supported"));
  }
  // A batch that asks anything needs the token; one of notifications only
  // is accepted like a single notification.
  EXPECT_EQ(exchange(port, httpRequest("POST", "/mcp", {host()}, body)).status, 401);
  const HttpAnswer notes =
      exchange(port, httpRequest("POST", "/mcp", {host()},
                                 R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])"));
  EXPECT_EQ(notes.status, 202);
  EXPECT_TRUE(notes.body.isEmpty());
}

TEST_F(HttpServer, ACancellationStopsTheNamedCallOfItsSessionOnly) {
  const QByteArray auth = "Authorization: Bearer " + kToken.toUtf8();
  const auto sessionOf = [&] {
    const HttpAnswer a = rpc({{"jsonrpc", "2.0"},
                              {"id", 0},
                              {"method", "initialize"},
                              {"params", QJsonObject{{"protocolVersion", "2025-06-18"}}}});
    return "Mcp-Session-Id: " + a.header("Mcp-Session-Id");
  };
  const QByteArray mine = sessionOf();
  const QByteArray theirs = sessionOf();
  ASSERT_NE(mine, theirs);
  const auto cancel = [&](const QJsonValue& requestID, QList<QByteArray> headers) {
    return exchange(port, post({{"jsonrpc", "2.0"},
                                {"method", "notifications/cancelled"},
                                {"params", QJsonObject{{"requestId", requestID}, {"reason", "t"}}}},
                               headers))
        .status;
  };
  // The bridge's calls answer in the order they reach the main thread, after
  // every cancellation sent before them.
  const auto settle = [&] {
    EXPECT_EQ(rpc({{"jsonrpc", "2.0"}, {"id", 99}, {"method", "tools/list"}}).status, 200);
  };

  session->setRunLoop([](AgentSession& s, AgentSession::RunContext) -> QCoro::Task<> {
    while (!s.isStopping()) co_await QCoro::sleepFor(5ms);
  });
  OpenExchange run(port,
                   post({{"jsonrpc", "2.0"},
                         {"id", 5},
                         {"method", "tools/call"},
                         {"params", QJsonObject{{"name", "run_qor_agent"},
                                                {"arguments", QJsonObject{{"prompt", "cut"}}}}}},
                        {auth, mine, "MCP-Protocol-Version: 2025-06-18"}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  // Another session's id 5, and a cancellation without the token: nothing.
  EXPECT_EQ(cancel(5, {auth, theirs}), 202);
  EXPECT_EQ(cancel(5, {mine}), 202);
  EXPECT_EQ(cancel("5", {auth, mine}), 202);
  settle();
  EXPECT_TRUE(session->isRunning());
  EXPECT_FALSE(run.closed());
  // The named call: the run stops and its request is left unanswered.
  EXPECT_EQ(cancel(5, {auth, mine}), 202);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }, 60000));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return run.closed(); }, 60000));
  EXPECT_TRUE(run.got.isEmpty()) << run.got.toStdString();

  // A long catalogue tool, streamed, without a session: it finds its call
  // cancelled and its edit is refused.
  auto outcome = std::make_shared<std::optional<bool>>();  // whether the edit went in
  bridge.toolRunner = [this, outcome](QString, QJsonObject) -> QCoro::Task<ToolResult> {
    const std::shared_ptr<CancelSignal> cancelled = ToolCallCancel::current();
    while (cancelled && !cancelled->isCancelled()) co_await QCoro::sleepFor(5ms);
    *outcome = ToolCallCancel::mutate(store, cancelled.get(),
                                      [](ProjectState& s) { s.name = "edited after the cancel"; });
    co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
  };
  OpenExchange tool(port,
                    post({{"jsonrpc", "2.0"},
                          {"id", "long"},
                          {"method", "tools/call"},
                          {"params", QJsonObject{{"name", "render_preview"},
                                                 {"_meta", QJsonObject{{"progressToken", 1}}}}}},
                         {auth, "Accept: application/json, text/event-stream"}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return tool.closed(), tool.got.contains("200 OK"); }));
  EXPECT_EQ(cancel("long", {auth}), 202);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return outcome->has_value(); }, 60000));
  EXPECT_FALSE(**outcome);
  EXPECT_NE(store.state().name, "edited after the cancel");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return tool.closed(); }, 60000));
  EXPECT_FALSE(tool.got.contains("\"id\":\"long\"")) << tool.got.toStdString();
}

// The issue's case: an export the client cancels stops at once, not at its
// end; its partial file goes.
TEST_F(HttpServer, ACancelledExportStops) {
  QTemporaryDir media, out;
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=0.4", "-c:v", "libx264",
       "-preset", "ultrafast", "-pix_fmt", "yuv420p", media.filePath("talk.mp4")}));
  VideoClip clip;
  clip.name = "talk";
  clip.sourceURL = QUrl::fromLocalFile(media.filePath("talk.mp4"));
  clip.sourceDuration = 0.4;
  ProjectState state;
  state.clips.append(clip);
  store.load(state);
  UserDefaults::standard().setString(QStringLiteral("qor.exportDir"), out.path());
  ExporterTestPeer::slowDown(exporter, std::chrono::milliseconds(500));

  OpenExchange call(port,
                    post({{"jsonrpc", "2.0"},
                          {"id", 8},
                          {"method", "tools/call"},
                          {"params", QJsonObject{{"name", "export_video"},
                                                 {"arguments", QJsonObject{{"filename", "cut"}}}}}},
                         {"Authorization: Bearer " + kToken.toUtf8()}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return exporter.progress() > 0; }, 60000));
  const HttpAnswer note = exchange(port, post({{"jsonrpc", "2.0"},
                                               {"method", "notifications/cancelled"},
                                               {"params", QJsonObject{{"requestId", 8}}}},
                                              {"Authorization: Bearer " + kToken.toUtf8()}));
  EXPECT_EQ(note.status, 202);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !exporter.isExporting(); }, 60000));
  EXPECT_TRUE(exporter.wasCancelled());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return call.closed(); }, 60000));
  EXPECT_TRUE(call.got.isEmpty()) << call.got.toStdString();
  EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  UserDefaults::standard().remove(QStringLiteral("qor.exportDir"));
}

TEST_F(HttpServer, CapsKeepTheServerAnsweringUnderLoadAndSlowClients) {
  server.reset();
  startServer({/*maxConnections*/ 8, /*requestTimeoutMs*/ 600000,
               /*requestLineTimeoutMs*/ 600000});
  QByteArray ping = post(kPing, {"Authorization: Bearer " + kToken.toUtf8()});

  // 200 connections, 20 at a time, each sending its request once all are
  // connected: each is answered, refused at the cap, or closed unanswered
  // while it had sent nothing, to make room for a newer one.
  int answered = 0;
  for (int round = 0; round < 10; ++round) {
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 20; ++i) {
      clients.push_back(std::make_unique<QTcpSocket>());
      clients.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    for (auto& c : clients) {
      ASSERT_TRUE(TestSupport::waitUntil([&] {
        return c->state() == QAbstractSocket::ConnectedState ||
               c->state() == QAbstractSocket::UnconnectedState;
      }));
      c->write(ping);
    }
    for (auto& c : clients) {
      QByteArray bytes;
      ASSERT_TRUE(TestSupport::waitUntil([&] {
        bytes += c->readAll();
        return c->state() == QAbstractSocket::UnconnectedState;
      }));
      bytes += c->readAll();
      const int status = splitAnswer(bytes, true).status;
      EXPECT_TRUE(status == 200 || status == 503 || bytes.isEmpty()) << bytes.toStdString();
      if (status == 200) ++answered;
    }
  }
  EXPECT_GT(answered, 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == 0; }));

  // Silent clients fill the cap: the next one is still answered, the
  // oldest silent one closed without an answer to make room.
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  for (int i = 0; i < 8; ++i) {
    silent.push_back(std::make_unique<QTcpSocket>());
    silent.back()->connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == i + 1; }));
  }
  EXPECT_EQ(exchange(port, ping).status, 200);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return silent.front()->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(silent.front()->readAll().isEmpty());
  for (size_t i = 1; i < silent.size(); ++i)
    EXPECT_EQ(silent[i]->state(), QAbstractSocket::ConnectedState) << i;
  for (auto& c : silent) c->abort();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == 0; }));

  // A client that dribbles its request and never finishes is cut off by the
  // read limit.
  server.reset();
  startServer({8, 300, 600000});
  ping = post(kPing, {"Authorization: Bearer " + kToken.toUtf8()});
  QTcpSocket loris;
  loris.connectToHost(QHostAddress::LocalHost, port);
  QByteArray got;
  qsizetype at = 0;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    if (loris.state() == QAbstractSocket::ConnectedState && at < ping.size() - 1)
      loris.write(ping.mid(at++, 1));
    got += loris.readAll();
    return loris.state() == QAbstractSocket::UnconnectedState;
  }));
  got += loris.readAll();
  EXPECT_EQ(splitAnswer(got, true).status, 408) << got.toStdString();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == 0; }));
  EXPECT_EQ(exchange(port, ping).status, 200);
}

// Another local user with the token (stolen from a config file) gets
// nothing: the connection is closed before a byte is read or answered, and
// takes no slot.
TEST_F(HttpServer, APeerOfAnotherUserIsRefusedEvenWithTheToken) {
  if (!TestSupport::canBecomeAnotherUser()) GTEST_SKIP() << "a second user needs root to become it";
  const QByteArray ping = post(kPing, {"Authorization: Bearer " + kToken.toUtf8()});
  QStringList logged;
  Log::setSink([&](const QString& line) { logged << line; });
  EXPECT_EQ(TestSupport::sendAsOtherUser(port, ping), TestSupport::OtherUserOutcome::refused);
  EXPECT_EQ(TestSupport::sendAsOtherUser(port, ping), TestSupport::OtherUserOutcome::refused);
  Log::setSink(nullptr);
  EXPECT_EQ(logged, QStringList{"mcp-http: refused a connection of another user"});
  EXPECT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == 0; }));
  EXPECT_EQ(exchange(port, ping).status, 200);  // this user is still served
}

// Clients that connect and never send a request line are dropped after the
// short deadline, so they can't keep the cap full for a legitimate client.
TEST_F(HttpServer, IdleConnectionsAreDroppedAtTheRequestLineDeadline) {
  server.reset();
  startServer({/*maxConnections*/ 5, /*requestTimeoutMs*/ 600000, /*requestLineTimeoutMs*/ 1000});
  const QByteArray ping = post(kPing, {"Authorization: Bearer " + kToken.toUtf8()});
  // A request line at once, then silence: the whole-request deadline governs it.
  QTcpSocket started;
  started.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(started.waitForConnected(TestSupport::hangGuardMs()));
  started.write("POST /mcp HTTP/1.1\r\n");
  ASSERT_TRUE(started.waitForBytesWritten(30000));
  // Four that never send a byte fill the cap.
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  for (auto& c : idle) {
    QByteArray got;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
          got += c->readAll();
          return c->state() == QAbstractSocket::UnconnectedState;
        },
        60000));
    EXPECT_TRUE(got.isEmpty()) << got.toStdString();  // dropped without an answer
  }
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == 1; }, 60000));
  EXPECT_EQ(exchange(port, ping).status, 200);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == 1; }, 60000));
  EXPECT_EQ(started.state(), QAbstractSocket::ConnectedState);
}

// The owner's own clients that connect and sit idle, and reconnect as soon
// as they are dropped, outnumber the slots: a whole request is still
// answered, each idle one closed to make room being one of the oldest.
TEST_F(HttpServer, ReconnectingIdleClientsLeaveAWholeRequestAnswered) {
  const QByteArray ping = post(kPing, {"Authorization: Bearer " + kToken.toUtf8()});
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  int reconnects = 0;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    QTcpSocket* socket = idle.back().get();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, &reconnects] {
      ++reconnects;
      QTimer::singleShot(20, socket,
                         [this, socket] { socket->connectToHost(QHostAddress::LocalHost, port); });
    });
    socket->connectToHost(QHostAddress::LocalHost, port);
  }
  const int capacity = MCPHTTPServer::Limits{}.maxConnections;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return server->connectionCount() == capacity; }));
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const HttpAnswer a = exchange(port, ping, 2000);
    EXPECT_EQ(a.status, 200) << a.head.toStdString();
    EXPECT_EQ(a.json().value("id").toInt(), 1);
  }
  EXPECT_GT(reconnects, 0);
  EXPECT_LE(server->connectionCount(), capacity);
  for (auto& c : idle) {
    c->disconnect();
    c->abort();
  }
}

TEST_F(HttpServer, ATakenPortIsReportedNotSwapped) {
  server.reset();
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  QStringList logged;
  Log::setSink([&](const QString& line) { logged << line; });
  qputenv("QOR_MCP_PORT", QByteArray::number(squatter.serverPort()));
  MCPHTTPServer taken(bridge);
  int changes = 0;
  QObject::connect(&taken, &MCPHTTPServer::changed, [&] { ++changes; });
  taken.start();
  qunsetenv("QOR_MCP_PORT");
  Log::setSink(nullptr);
  EXPECT_FALSE(taken.boundPort());
  EXPECT_FALSE(taken.endpointURL());
  EXPECT_TRUE(taken.failure().startsWith("Port " + QString::number(squatter.serverPort()) +
                                         " is held by another program"))
      << taken.failure().toStdString();
  EXPECT_EQ(changes, 1);
  // The token clients send to the holder is dead at once.
  const QString renewed = MCPAccess::token();
  EXPECT_NE(renewed, kToken);
  EXPECT_EQ(renewed.size(), 32);
  EXPECT_FALSE(MCPAccess::isAuthorized(kToken));
  EXPECT_TRUE(MCPAccess::isAuthorized(renewed));
  ASSERT_EQ(logged.size(), 2);
  EXPECT_TRUE(logged[0].startsWith("mcp-http: listener failed: ")) << logged[0].toStdString();
  EXPECT_EQ(logged[1], "mcp-http: port " + QString::number(squatter.serverPort()) +
                           " is held by another program; the token was renewed");
  for (const QString& line : logged) {
    EXPECT_FALSE(line.contains(kToken));
    EXPECT_FALSE(line.contains(renewed));
  }
  taken.stop();
  EXPECT_TRUE(taken.failure().isEmpty());
}

TEST_F(HttpServer, StartTwiceKeepsOneListenerAndThePortComesFromTheEnvironment) {
  const quint16 before = port;
  server->start();
  EXPECT_EQ(server->boundPort(), before);
  EXPECT_EQ(server->endpointURL(), "http://127.0.0.1:" + QString::number(before) + "/mcp");

  struct Case {
    const char* value;  // nullptr: unset
    quint16 port;
  };
  const Case cases[] = {{nullptr, 41720}, {"", 41720},      {"0", 0},        {"+4000", 4000},
                        {"65535", 65535}, {"65536", 41720}, {"12ab", 41720}, {"-1", 41720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      qputenv("QOR_MCP_PORT", c.value);
    else
      qunsetenv("QOR_MCP_PORT");
    EXPECT_EQ(MCPHTTPServer::requestedPort(), c.port);
  }
  qunsetenv("QOR_MCP_PORT");
}

}  // namespace

namespace {

TEST(MCPToolList, EachToolIsListedOnce) {
  QSet<QString> seen;
  for (const QJsonValue& t : MCPBridge::toolList()) {
    const QString name = t.toObject().value("name").toString();
    EXPECT_FALSE(seen.contains(name)) << name.toStdString();
    seen.insert(name);
  }
  EXPECT_TRUE(seen.contains("new_project"));
}

}  // namespace
