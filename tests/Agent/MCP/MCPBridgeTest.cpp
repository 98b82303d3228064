// The bridge: access, methods, client names, the tool list, edit notices,
// tool-call replies and the progress heartbeat.

#include "McpFixture.h"

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Model/EditPlan.h"
#include "Engine/Model/ModelJson.h"
#include "Platform/Telemetry/CrashSentry.h"

#include <QCoroTimer>
#include <QTimer>

namespace {

using namespace mcptest;

const QString kUnauthorized = QStringLiteral(
    "Unauthorized. Call initialize with the token from qor \u2192 Settings \u2192 Connections.");

using BridgeTest = McpFixture;

TEST_F(BridgeTest, AnswersEachMethodAfterItsAccessCheck) {
  const QJsonObject good{{"token", kToken}};
  const struct {
    const char* name;
    bool enabled;
    QJsonObject request;
    QJsonObject reply;
  } cases[] = {
      {"ping without a token", true, {{"method", "ping"}}, {{"error", kUnauthorized}}},
      {"ping with a wrong token",
       true,
       {{"method", "ping"}, {"params", QJsonObject{{"token", "x"}}}},
       {{"error", kUnauthorized}}},
      {"list_tools while switched off",
       false,
       {{"method", "list_tools"}, {"params", good}},
       {{"error", kUnauthorized}}},
      {"an upper-case Initialize is another method",
       true,
       {{"method", "Initialize"}, {"params", good}},
       {{"error", "Unknown method Initialize"}}},
      {"an unknown method without a token is refused first",
       true,
       {{"method", "nope"}},
       {{"error", kUnauthorized}}},
      {"a method that is not text",
       true,
       {{"method", 3}, {"params", good}},
       {{"error", "Unknown method "}}},
      {"call_tool without a name",
       true,
       {{"method", "call_tool"}, {"params", good}},
       {{"error", "call_tool needs a name"}}},
      {"initialize while switched off",
       false,
       {{"method", "initialize"}, {"params", QJsonObject{{"token", kToken}}}},
       {{"error", "The qor bridge is off. Turn it on in qor \u2192 Settings \u2192 Connections."}}},
      {"initialize with a bad token",
       true,
       {{"method", "initialize"}, {"params", QJsonObject{{"token", kToken.chopped(1)}}}},
       {{"error", "Bad or missing token. Copy it from qor \u2192 Settings \u2192 Connections."}}},
      {"initialize with a good token and no client",
       true,
       {{"method", "initialize"}, {"params", good}},
       {{"result",
         QJsonObject{{"app", "qor"}, {"version", "dev"}, {"protocol", 1}, {"client", "unknown"}}}}},
      {"ping with a good token",
       true,
       {{"method", "ping"}, {"params", good}},
       {{"result", QJsonObject{{"app", "qor"},
                               {"version", "dev"},
                               {"project", "New project"},
                               {"revision", 0},
                               {"agentRunning", false}}}}},
  };
  QCoreApplication::setApplicationVersion(QString());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserDefaults::standard().setBool(MCPAccess::kEnabledKey, c.enabled);
    EXPECT_EQ(handle(c.request), c.reply);
  }
  EXPECT_EQ(bridge.clientName, QStringLiteral("an agent"));
}

TEST_F(BridgeTest, ClientsAreNamedFromTheTableOrTheirOwnWords) {
  const struct {
    const char* client;
    const char* display;
  } cases[] = {
      {"Cursor", "Cursor"},           {"claude", "Claude Code"},
      {"CLAUDE_CODE", "Claude Code"}, {"claude-desktop", "Claude Desktop"},
      {"my-agent_v2", "My Agent V2"}, {"ZED", "Zed"},
      {"rOGUE bot", "Rogue Bot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    const QJsonObject reply =
        handle({{"method", "initialize"},
                {"params", QJsonObject{{"token", kToken}, {"client", c.client}}}});
    EXPECT_EQ(reply["result"]["client"].toString(), QString::fromUtf8(c.client));
    EXPECT_EQ(bridge.clientName, QString::fromUtf8(c.display));
  }
  bridge.noteClient(QString());
  EXPECT_EQ(bridge.clientName, QStringLiteral("Rogue Bot"));
}

TEST_F(BridgeTest, ListsTheCatalogueThenTheSixBridgeTools) {
  const QJsonObject reply =
      handle({{"method", "list_tools"}, {"params", QJsonObject{{"token", kToken}}}});
  const QJsonArray tools = reply["result"]["tools"].toArray();
  QStringList names;
  for (const QJsonValue& t : tools) {
    names << t["name"].toString();
    EXPECT_TRUE(t["inputSchema"].isObject()) << names.last().toStdString();
    EXPECT_TRUE(t["description"].isString());
  }
  EXPECT_TRUE(names.contains("get_project_state"));
  EXPECT_TRUE(names.contains("split_clip"));
  // The provider's search, research delegation and plan approval are not offered.
  for (const char* absent : {"web_search", "delegate_research", "approve_plan"})
    EXPECT_FALSE(names.contains(absent)) << absent;
  EXPECT_EQ(names.mid(names.size() - 6),
            (QStringList{"new_project", "open_project", "save_project", "list_takes", "take_action",
                         "run_qor_agent"}));
}

TEST_F(BridgeTest, OutsideAgentsCannotApproveAPlan) {
  const QJsonObject reply = call("approve_plan");
  EXPECT_TRUE(isErrorReply(reply));
  EXPECT_EQ(payloadOf(reply)["cause"].toString(), "plan_not_approved");
  EXPECT_TRUE(edits.isEmpty());
}

TEST_F(BridgeTest, OnlySuccessfulEditsAreAnnouncedToTheChat) {
  QJsonObject answer;
  bridge.toolRunner = [&answer](QString, QJsonObject) -> QCoro::Task<ToolResult> {
    co_return ToolResult::fromJson(answer);
  };
  const struct {
    const char* name;
    const char* tool;
    QJsonObject answer;
    bool announced;
  } cases[] = {
      {"a read-only tool", "get_project_state", {{"ok", true}}, false},
      {"a successful edit", "split_clip", {{"ok", true}}, true},
      {"an edit that failed", "split_clip", {{"error", "no clip"}}, false},
      {"an error that is null still fails", "split_clip", {{"error", QJsonValue::Null}}, false},
      {"grading a clip is an edit", "match_grade", {{"ok", true}}, true},
      {"the in-app agent reports its own edits", "run_qor_agent", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edits.clear();
    answer = c.answer;
    bridge.clientName = QStringLiteral("Cursor");
    call(c.tool, {{"clipId", "c1"}});
    ASSERT_EQ(edits.size(), c.announced ? 1 : 0);
    if (c.announced) {
      EXPECT_EQ(edits.first(), (QVariantMap{{"client", "Cursor"},
                                            {"name", c.tool},
                                            {"input", QVariantMap{{"clipId", "c1"}}}}));
    }
  }
}

TEST_F(BridgeTest, ARealSplitEditsTheDocumentAndTheChatHearsOfIt) {
  const VideoClip clip = EditFixtures::video(0, 10);
  ProjectState s;
  s.clips = {clip};
  store.load(s);
  const QJsonObject reply = call("split_clip", {{"clipId", uuidText(clip.id)}, {"atSeconds", 4}});
  EXPECT_FALSE(isErrorReply(reply)) << payloadOf(reply)["error"].toString().toStdString();
  ASSERT_EQ(store.state().clips.size(), 2);
  EXPECT_EQ(edits.size(), 1);
  // The in-flight breadcrumb names the application again afterwards.
  EXPECT_FALSE(CrashSentry::bridgeClient());
}

TEST_F(BridgeTest, APlanAwaitingApprovalHoldsEditsButNotReading) {
  ProjectState s;
  EditPlan plan;
  plan.status = EditPlan::Status::validated;
  s.plan = plan;
  store.load(s);
  const QJsonObject held = call("split_clip", {{"clipId", "x"}, {"atSeconds", 1}});
  EXPECT_TRUE(isErrorReply(held));
  EXPECT_TRUE(payloadOf(held)["cause"].toString() == "plan_not_approved");
  EXPECT_TRUE(edits.isEmpty());
  EXPECT_FALSE(isErrorReply(call("get_project_state")));
}

TEST(BridgeReplies, ValuesBecomeTextResults) {
  const struct {
    const char* name;
    QJsonValue value;
    QString text;
    bool isError;
  } cases[] = {
      {"an error entry that is null", QJsonObject{{"error", QJsonValue::Null}}, "{\"error\":null}",
       true},
      {"keys come sorted", QJsonObject{{"b", 1}, {"a", "x"}}, "{\"a\":\"x\",\"b\":1}", false},
      {"a bare text", QJsonValue("hello"), "\"hello\"", false},
      {"a bare number", QJsonValue(2.5), "2.5", false},
      {"an array holding an error object", QJsonArray{QJsonObject{{"error", 1}}}, "[{\"error\":1}]",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        MCPBridge::textResult(c.value),
        (QJsonObject{{"result", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"},
                                                                               {"text", c.text}}}},
                                            {"isError", c.isError}}}}));
  }
  const QJsonObject image =
      MCPBridge::toolReply(ToolResult::image("AAAA", "image/jpeg", "a frame"));
  EXPECT_EQ(
      image,
      (QJsonObject{
          {"result",
           QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "image"},
                                                          {"data", "AAAA"},
                                                          {"mimeType", "image/jpeg"}},
                                              QJsonObject{{"type", "text"}, {"text", "a frame"}}}},
                       {"isError", false}}}}));
}

// A tool that runs until the test ends it, and the heartbeat's messages
// meanwhile: the fake clock counts 5 s per beat, whatever the real period.
TEST_F(BridgeTest, HeartbeatNamesTheToolTheTimeAndTheLatestLine) {
  bridge.heartbeat.periodMs = 30;
  bool finished = false;
  bridge.toolRunner = [&finished](QString, QJsonObject) -> QCoro::Task<ToolResult> {
    while (!finished) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
  };
  NotificationHub::shared().post("qor.agentProgress", QStringLiteral("from an earlier call"));
  QStringList messages;
  std::optional<QString> breadcrumbClient;
  const QJsonObject reply = call("export_video", {}, [&](const QString& m) {
    // A loaded machine can fire another beat before the tool sees that it
    // may finish: only the beats before that count.
    if (finished) return;
    messages << m;
    if (messages.size() == 1) {
      breadcrumbClient = CrashSentry::bridgeClient();
      NotificationHub::shared().post("qor.agentProgress", QStringLiteral("Rendering 40%"));
    }
    if (messages.size() == 2) finished = true;
  });
  EXPECT_EQ(messages, (QStringList{"export_video \u00b7 5s",
                                   "export_video \u00b7 10s \u00b7 Rendering 40%"}));
  EXPECT_EQ(payloadOf(reply), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(breadcrumbClient, QStringLiteral("an agent"));
  EXPECT_FALSE(CrashSentry::bridgeClient());

  // A quick tool sends none, and nothing reaches a finished call.
  bridge.toolRunner = [](QString, QJsonObject) -> QCoro::Task<ToolResult> {
    co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
  };
  messages.clear();
  call("get_project_state", {}, [&](const QString& m) { messages << m; });
  NotificationHub::shared().post("qor.agentProgress", QStringLiteral("later"));
  TestSupport::pump(100);
  EXPECT_TRUE(messages.isEmpty());
}

}  // namespace
