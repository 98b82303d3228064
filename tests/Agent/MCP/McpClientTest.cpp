// End to end: the official MCP client launches the stdio shim, which reaches
// the bridge over its socket, lists the tools, reads the project and makes a
// real edit.

#include "McpClientInstall.h"
#include "McpFixture.h"

#include "Agent/MCP/MCPHTTPServer.h"

#include <QCoroTimer>
#include <QDir>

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
  ASSERT_TRUE(node.waitForStarted(10000));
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
  EXPECT_EQ(bridge.clientName, "My Agent V2");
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
  ASSERT_TRUE(node.waitForStarted(10000));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return node.state() == QProcess::NotRunning; }, 60000));
  // listTools fails with the bridge's words.
  EXPECT_NE(node.exitCode(), 0);
  EXPECT_TRUE(node.readAllStandardError().contains("Unauthorized. Call initialize with the token"));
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
  ASSERT_TRUE(node.waitForStarted(10000));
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
  ASSERT_TRUE(run.waitForStarted(10000));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return run.state() == QProcess::NotRunning; }, 280000));
  const QByteArray out = run.readAllStandardOutput();
  std::cout << out.toStdString();
  EXPECT_TRUE(out.contains("server-initialize")) << run.readAllStandardError().toStdString();
}

}  // namespace
