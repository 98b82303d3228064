// End to end: the official MCP client launches the stdio shim, which reaches
// the bridge over its socket, lists the tools, reads the project and makes a
// real edit.

#include "McpClientInstall.h"
#include "McpFixture.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/MCP/MCPHTTPServer.h"
#include "Agent/MCP/MCPRPC.h"
#include "Agent/Model/CancelSignal.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QScopeGuard>

#include <iostream>

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Model/ModelJson.h"

namespace {

using namespace mcptest;

using RealClient = McpFixture;

TEST_F(RealClient, ListsReadsAndSplitsThroughTheStdioShim) {
  const ClientFolder& client = mcpClient();
  if (!client.skipReason.isEmpty()) GTEST_SKIP() << client.skipReason.toStdString();

  const VideoClip clip = EditFixtures::video(0, 10);
  ProjectState s;
  s.name = "Launch cut";
  s.clips = {clip};
  store.load(s);
  QTemporaryDir dir;
  const QString socket = dir.path() + "/mcp.sock";
  qputenv("QOR_MCP_SOCKET", socket.toUtf8());
  bridge.startSocket();
  qunsetenv("QOR_MCP_SOCKET");
  ASSERT_GE(bridge.serverFD(), 0);

  QProcess node;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QOR_MCP_SOCKET", socket);
  env.insert("QOR_MCP_TOKEN", kToken);
  node.setProcessEnvironment(env);
  node.setWorkingDirectory(client.path);
  node.setProcessChannelMode(QProcess::SeparateChannels);
  node.start(client.node, {client.path + "/stdio-client.mjs", QStringLiteral(QOR_MCP_SHIM_SOURCE),
                           uuidText(clip.id)});
  ASSERT_TRUE(node.waitForStarted(TestSupport::hangGuardMs()));
  // The bridge answers on this thread's event loop while the client runs.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return node.state() == QProcess::NotRunning; }, 60000));
  const QByteArray err = node.readAllStandardError();
  ASSERT_EQ(node.exitCode(), 0) << err.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(node.readAllStandardOutput().trimmed()).object();

  QStringList tools;
  for (const QJsonValue& t : out["tools"].toArray()) tools << t.toString();
  EXPECT_TRUE(tools.contains("get_project_state"));
  EXPECT_EQ(tools.last(), "run_qor_agent");
  EXPECT_FALSE(tools.contains("approve_plan"));

  const QJsonObject state =
      QJsonDocument::fromJson(out["state"]["content"][0]["text"].toString().toUtf8()).object();
  EXPECT_EQ(state["projectName"].toString(), "Launch cut");
  EXPECT_FALSE(out["state"]["isError"].toBool());

  EXPECT_FALSE(out["split"]["isError"].toBool())
      << out["split"]["content"][0]["text"].toString().toStdString();
  ASSERT_EQ(store.state().clips.size(), 2);
  EXPECT_EQ(edits.size(), 1);
  // The shim introduces the client on a connection of its own.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return bridge.clientName == "My Agent V2"; }, 60000));
}

TEST_F(RealClient, AWrongTokenReachesTheClientAsAToolError) {
  const ClientFolder& client = mcpClient();
  if (!client.skipReason.isEmpty()) GTEST_SKIP() << client.skipReason.toStdString();
  QTemporaryDir dir;
  const QString socket = dir.path() + "/mcp.sock";
  qputenv("QOR_MCP_SOCKET", socket.toUtf8());
  bridge.startSocket();
  qunsetenv("QOR_MCP_SOCKET");

  QProcess node;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QOR_MCP_SOCKET", socket);
  env.insert("QOR_MCP_TOKEN", "wrong");
  node.setProcessEnvironment(env);
  node.setWorkingDirectory(client.path);
  node.start(client.node,
             {client.path + "/stdio-client.mjs", QStringLiteral(QOR_MCP_SHIM_SOURCE), "x"});
  ASSERT_TRUE(node.waitForStarted(TestSupport::hangGuardMs()));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return node.state() == QProcess::NotRunning; }, 60000));
  // listTools fails with the bridge's words.
  const QByteArray err = node.readAllStandardError();
  EXPECT_NE(node.exitCode(), 0);
  EXPECT_TRUE(err.contains("Unauthorized. Call initialize with the token")) << err.toStdString();
  EXPECT_TRUE(edits.isEmpty());
}

}  // namespace

namespace {

// The official client over Streamable HTTP: the bearer token in its request
// headers, the tool list, and a slow call whose progress reaches onprogress.
TEST_F(RealClient, TheOfficialClientConnectsOverHttpAndReceivesProgress) {
  const ClientFolder& client = mcpClient();
  if (!client.skipReason.isEmpty()) GTEST_SKIP() << client.skipReason.toStdString();
  bridge.heartbeat = {100, 5};
  bridge.toolRunner = [](QString, QJsonObject) -> QCoro::Task<ToolResult> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(600));
    co_return ToolResult::fromJson(QJsonObject{{"rendered", true}});
  };
  qputenv("QOR_MCP_PORT", "0");
  MCPHTTPServer server(bridge);
  server.start();
  qunsetenv("QOR_MCP_PORT");
  ASSERT_TRUE(server.endpointURL());

  QProcess node;
  node.setWorkingDirectory(client.path);
  node.start(client.node,
             {client.path + "/http-client.mjs", *server.endpointURL(), kToken, "render_preview"});
  ASSERT_TRUE(node.waitForStarted(TestSupport::hangGuardMs()));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return node.state() == QProcess::NotRunning; }, 90000));
  const QByteArray err = node.readAllStandardError();
  ASSERT_EQ(node.exitCode(), 0) << err.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(node.readAllStandardOutput().trimmed()).object();

  EXPECT_EQ(out["server"]["name"].toString(), "qor");
  QStringList tools;
  for (const QJsonValue& t : out["tools"].toArray()) tools << t.toString();
  EXPECT_TRUE(tools.contains("get_project_state"));
  EXPECT_EQ(tools.last(), "run_qor_agent");
  EXPECT_EQ(out["slow"]["content"][0]["text"].toString(), "{\"rendered\":true}");
  EXPECT_FALSE(out["slow"]["isError"].toBool());
  const QJsonArray progress = out["progress"].toArray();
  ASSERT_GE(progress.size(), 1) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(progress[0]["progress"].toInt(), 1);
  EXPECT_EQ(progress[0]["message"].toString(), "render_preview \u00b7 5s");
  EXPECT_EQ(bridge.clientName, "Claude Code");
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// Cancelling through the official client stops the call in qor over both
// transports, and over stdio a second call is answered while the first runs.
TEST_F(RealClient, ACancelledCallStopsInQorOnBothTransports) {
  const ClientFolder& client = mcpClient();
  if (!client.skipReason.isEmpty()) GTEST_SKIP() << client.skipReason.toStdString();
  bridge.heartbeat = {50, 5};
  auto stopped = std::make_shared<int>(0);  // slow calls that saw their cancellation
  bridge.toolRunner = [stopped](QString name, QJsonObject) -> QCoro::Task<ToolResult> {
    if (name == u"render_preview") {
      const std::shared_ptr<CancelSignal> cancel = ToolCallCancel::current();
      for (int i = 0; i < 24000 && cancel && !cancel->isCancelled(); ++i)
        co_await QCoro::sleepFor(5ms);
      if (cancel && cancel->isCancelled()) ++*stopped;
      co_return ToolResult::fromJson(QJsonObject{{"rendered", false}});
    }
    co_return ToolResult::fromJson(QJsonObject{{"projectName", "quick"}});
  };
  QTemporaryDir dir;
  const QString socket = dir.path() + "/mcp.sock";
  qputenv("QOR_MCP_SOCKET", socket.toUtf8());
  bridge.startSocket();
  qunsetenv("QOR_MCP_SOCKET");
  ASSERT_GE(bridge.serverFD(), 0);
  qputenv("QOR_MCP_PORT", "0");
  MCPHTTPServer server(bridge);
  server.start();
  qunsetenv("QOR_MCP_PORT");
  ASSERT_TRUE(server.endpointURL());

  const QStringList modes[] = {{"stdio", QStringLiteral(QOR_MCP_SHIM_SOURCE)},
                               {"http", *server.endpointURL(), kToken}};
  for (const QStringList& mode : modes) {
    SCOPED_TRACE(mode[0].toStdString());
    const int before = *stopped;
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QOR_MCP_SOCKET", socket);
    env.insert("QOR_MCP_TOKEN", kToken);
    node.setProcessEnvironment(env);
    node.setWorkingDirectory(client.path);
    node.start(client.node, QStringList{client.path + "/cancel-client.mjs"} + mode);
    ASSERT_TRUE(node.waitForStarted(TestSupport::hangGuardMs()));
    QByteArray out;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
          out += node.readAllStandardOutput();
          return out.contains('\n') || node.state() == QProcess::NotRunning;
        },
        90000));
    const QJsonObject got = QJsonDocument::fromJson(out.trimmed()).object();
    ASSERT_FALSE(got.isEmpty()) << node.readAllStandardError().toStdString();
    EXPECT_FALSE(got["quick"]["isError"].toBool());
    EXPECT_EQ(got["quick"]["content"][0]["text"].toString(), "{\"projectName\":\"quick\"}");
    EXPECT_TRUE(got["slowOutcome"].toString().startsWith("rejected")) << out.toStdString();
    // The client is still there: qor stopped the call for its cancellation.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return *stopped == before + 1; }, 60000));
    node.write("done\n");
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return node.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
  }
}

// The shim and the HTTP endpoint agree on the version they answer, and the
// shim takes batches only under the version that has them.
TEST_F(RealClient, TheShimNegotiatesVersionsAsTheHttpEndpointDoes) {
  const QString nodeProgram = QStandardPaths::findExecutable("node");
  if (nodeProgram.isEmpty()) GTEST_SKIP() << "node is not installed";
  // qor's own version, which the HTTP endpoint answers with too.
  const QString appVersion = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion("3.4.5");
  const auto restoreVersion =
      qScopeGuard([&] { QCoreApplication::setApplicationVersion(appVersion); });
  QTemporaryDir dir;
  qputenv("QOR_MCP_SOCKET", (dir.path() + "/mcp.sock").toUtf8());
  bridge.startSocket();
  qunsetenv("QOR_MCP_SOCKET");
  const auto shim = [&](const QByteArray& lines, int count) {
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QOR_MCP_SOCKET", dir.path() + "/mcp.sock");
    env.insert("QOR_MCP_TOKEN", kToken);
    node.setProcessEnvironment(env);
    node.start(nodeProgram, {QStringLiteral(QOR_MCP_SHIM_SOURCE)});
    EXPECT_TRUE(node.waitForStarted(TestSupport::hangGuardMs()));
    node.write(lines);
    QByteArray out;
    TestSupport::waitUntil(
        [&] {
          out += node.readAllStandardOutput();
          return out.count('\n') >= count || node.state() == QProcess::NotRunning;
        },
        60000);
    node.closeWriteChannel();
    TestSupport::waitUntil([&] { return node.state() == QProcess::NotRunning; }, 60000);
    QList<QJsonDocument> docs;
    for (const QByteArray& l : out.split('\n'))
      if (!l.isEmpty()) docs << QJsonDocument::fromJson(l);
    return docs;
  };
  for (const char* asked : {"2024-11-05", "2025-03-26", "2025-06-18", "1999-01-01", ""}) {
    SCOPED_TRACE(asked);
    const QJsonObject params = *asked ? QJsonObject{{"protocolVersion", asked}} : QJsonObject{};
    const QList<QJsonDocument> got =
        shim(QJsonDocument(
                 QJsonObject{
                     {"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", params}})
                     .toJson(QJsonDocument::Compact) +
                 "\n",
             1);
    ASSERT_EQ(got.size(), 1);
    const std::optional<QString> version =
        *asked ? std::optional<QString>(asked) : std::optional<QString>();
    EXPECT_EQ(got[0]["result"]["protocolVersion"].toString(),
              MCPRPC::initializeResult(version, "dev")["protocolVersion"].toString());
    EXPECT_EQ(got[0]["result"]["serverInfo"]["version"].toString(), "3.4.5");
  }
  const QByteArray batch = R"([{"jsonrpc":"2.0","id":2,"method":"ping"},)"
                           R"({"jsonrpc":"2.0","method":"notifications/x"},)"
                           R"({"jsonrpc":"2.0","id":3,"method":"ping"}])"
                           "\n";
  const auto initialize = [](const char* version) {
    return QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") +
           R"({"protocolVersion":")" + version + "\"}}\n";
  };
  // Answers need not come in request order: the batch's is the one that is
  // not the initialize answer.
  const auto batchAnswer = [](const QList<QJsonDocument>& docs) {
    for (const QJsonDocument& d : docs)
      if (d.isArray() || d.object().value("id") != QJsonValue(1)) return d;
    return QJsonDocument();
  };
  const QList<QJsonDocument> batched = shim(initialize("2025-03-26") + batch, 2);
  ASSERT_EQ(batched.size(), 2);
  EXPECT_EQ(batchAnswer(batched).array(),
            (QJsonArray{QJsonObject{{"jsonrpc", "2.0"}, {"id", 2}, {"result", QJsonObject{}}},
                        QJsonObject{{"jsonrpc", "2.0"}, {"id", 3}, {"result", QJsonObject{}}}}));
  const QList<QJsonDocument> refused = shim(initialize("2025-06-18") + batch, 2);
  ASSERT_EQ(refused.size(), 2);
  EXPECT_EQ(batchAnswer(refused).object(),
            MCPRPC::error(QJsonValue::Null, -32600, "batching not supported"));
}

}  // namespace

namespace {

// The MCP conformance suite's server scenarios against the HTTP endpoint,
// when QOR_MCP_CONFORMANCE is set (it installs the suite with npm). Prints
// every check; many scenarios call tools, resources and prompts of the
// suite's own reference server, which qor does not have.
TEST_F(RealClient, ConformanceSuiteAgainstTheHttpEndpoint) {
  if (qEnvironmentVariableIsEmpty("QOR_MCP_CONFORMANCE"))
    GTEST_SKIP() << "set QOR_MCP_CONFORMANCE=1 to run the MCP conformance suite";
  const QString node = QStandardPaths::findExecutable("node");
  const QString npm = QStandardPaths::findExecutable("npm");
  if (node.isEmpty() || npm.isEmpty()) GTEST_SKIP() << "node or npm is not installed";
  const QString folder = QStringLiteral(QOR_MCP_CLIENT_DIR) + "-conformance";
  QDir().mkpath(folder);
  const QString source = QStringLiteral(QOR_MCP_CLIENT_SOURCE) + "/../conformance";
  for (const char* name : {"package.json", "run-conformance.mjs"}) {
    QFile::remove(folder + "/" + name);
    ASSERT_TRUE(QFile::copy(source + "/" + name, folder + "/" + name));
  }
  QProcess install;
  install.setWorkingDirectory(folder);
  install.start(npm,
                {"install", "--no-audit", "--no-fund", "--ignore-scripts", "--loglevel=error"});
  ASSERT_TRUE(install.waitForFinished(240000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  qputenv("QOR_MCP_PORT", "0");
  MCPHTTPServer server(bridge);
  server.start();
  qunsetenv("QOR_MCP_PORT");
  ASSERT_TRUE(server.endpointURL());
  QProcess run;
  run.setWorkingDirectory(folder);
  run.start(node, {folder + "/run-conformance.mjs", *server.endpointURL(), kToken});
  ASSERT_TRUE(run.waitForStarted(TestSupport::hangGuardMs()));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return run.state() == QProcess::NotRunning; }, 280000));
  const QByteArray out = run.readAllStandardOutput();
  std::cout << out.toStdString();
  EXPECT_TRUE(out.contains("server-initialize")) << run.readAllStandardError().toStdString();
}

}  // namespace
