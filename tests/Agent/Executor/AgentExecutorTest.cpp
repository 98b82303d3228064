// The executor's one entry: unknown names, callers' limits and the crash
// breadcrumb around every call.

#include "Agent/Executor/AgentExecutor.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/UserDefaults.h"

#include "Agent/Executor/ExecutorTestSupport.h"
#include "support/AgentTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using AgentTestSupport::await;

QStringList toolsInFlight() {
  QFile file(CrashSentry::inFlightPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList names;
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
    names.append(v["tool"].toString());
  return names;
}

struct AgentExecutorTest : ::testing::Test {
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults =
      std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.conf")));
  ProjectStore store;

  void SetUp() override { CrashSentry::testing::use(defaults.get(), dir.path()); }
  void TearDown() override { CrashSentry::testing::use(nullptr, {}); }

  QJsonObject run(ToolCaller caller, const QString& name, const QJsonObject& input = {}) {
    AgentExecutor executor;
    executor.store = &store;
    executor.caller = caller;
    return await(executor.execute(name, input)).json.toObject();
  }
};

TEST_F(AgentExecutorTest, UnknownNamesGetTheUnknownToolErrorWhoeverCalls) {
  const QString names[] = {"Seek", "seek ", "web_search", ""};
  for (const ToolCaller caller : {ToolCaller::chatAgent, ToolCaller::researchSubagent,
                                  ToolCaller::outsideAgent, ToolCaller::user}) {
    for (const QString& name : names) {
      SCOPED_TRACE(QStringLiteral("caller %1, name '%2'").arg(int(caller)).arg(name).toStdString());
      EXPECT_EQ(run(caller, name, QJsonObject{{"seconds", 12}}),
                (QJsonObject{{"error", "Unknown tool: " + name}}));
    }
  }
  EXPECT_TRUE(toolsInFlight().isEmpty());
  EXPECT_FALSE(QFile::exists(CrashSentry::inFlightPath()));
}

// The tools see the magnet of the editor state the executor points at, as
// it is when each call begins; without an editor state the magnet is off.
TEST_F(AgentExecutorTest, ToolsFollowTheEditorsMagnet) {
  auto editor = std::make_unique<EditorUIState>(*defaults, ShortcutPreset::qor);
  AgentExecutor executor;
  executor.store = &store;
  executor.editor = editor.get();
  const auto deleteMiddle = [&] {
    ProjectState document;
    document.clips = {EditFixtures::video(0, 2), EditFixtures::video(2, 2),
                      EditFixtures::video(4, 2)};
    store.load(document);
    const QJsonObject input{{"clipIds", QJsonArray{uuidText(document.clips[1].id)}}};
    EXPECT_TRUE(await(executor.execute("delete_clips", input)).json["ok"].toBool());
    return store.state().clips.at(1).timelineStart;
  };
  const auto reported = [&] {
    return await(executor.execute("get_project_state", {})).json["magneticPrimary"].toBool();
  };
  EXPECT_FALSE(reported());
  EXPECT_DOUBLE_EQ(deleteMiddle(), 4);
  editor->setMagnetEnabled(true);
  EXPECT_TRUE(reported());
  EXPECT_DOUBLE_EQ(deleteMiddle(), 2);
  editor.reset();
  EXPECT_FALSE(reported());
  EXPECT_DOUBLE_EQ(deleteMiddle(), 4);
}

TEST_F(AgentExecutorTest, CallersLimitsHoldWhateverTheyAskFor) {
  struct Case {
    const char* name;
    ToolCaller caller;
    const char* tool;
    const char* cause;  // "cause" of the result; "" when the result has none
    const char* errorStart;
  };
  const Case cases[] = {
      {"chat agent approving its plan", ToolCaller::chatAgent, "approve_plan", "plan_not_approved",
       "Only the user can approve the plan"},
      {"research subagent editing", ToolCaller::researchSubagent, "ripple_delete", "",
       "Tool ripple_delete is not available to research subagents."},
      {"research subagent approving", ToolCaller::researchSubagent, "approve_plan", "",
       "Tool approve_plan is not available to research subagents."},
      {"outside agent approving", ToolCaller::outsideAgent, "approve_plan", "plan_not_approved",
       "Only the user can approve the plan, in qor"},
      // Allowed, and reaching the tools' own bodies, which read their input.
      {"user approving", ToolCaller::user, "approve_plan", "no_plan",
       "No plan to approve — write_plan first."},
      {"chat agent editing", ToolCaller::chatAgent, "split_clip", "", "atSeconds required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject o = run(c.caller, c.tool);
    EXPECT_EQ(o.value("cause").toString(), QString::fromUtf8(c.cause));
    EXPECT_TRUE(o.value("error").toString().startsWith(QString::fromUtf8(c.errorStart)))
        << o.value("error").toString().toStdString();
  }
  EXPECT_EQ(store.revision(), 0);

  const QJsonObject research = run(ToolCaller::researchSubagent, "get_project_state");
  EXPECT_EQ(research.value("projectName").toString(), QStringLiteral("New project"));
  EXPECT_TRUE(toolsInFlight().isEmpty());
}

TEST_F(AgentExecutorTest, EachCallRemovesOnlyItsOwnBreadcrumb) {
  // A call made while another is in flight (a tool running a further tool)
  // leaves the outer record in place, whatever way the inner call ends.
  CrashSentry::toolStarted("scaffold_from_study", QJsonObject{});
  ASSERT_EQ(toolsInFlight(), QStringList{"scaffold_from_study"});
  run(ToolCaller::chatAgent, "get_project_state");
  run(ToolCaller::chatAgent, "create_motion_clip");
  run(ToolCaller::chatAgent, "no_such_tool");
  run(ToolCaller::researchSubagent, "undo");
  EXPECT_EQ(toolsInFlight(), QStringList{"scaffold_from_study"});
  CrashSentry::toolEnded();
  EXPECT_FALSE(QFile::exists(CrashSentry::inFlightPath()));
}

}  // namespace
