// The dispatch table against the catalogue, the unknown-tool rule, tools of
// later builds, and who may call what.

#include "Agent/Executor/CallerPolicy.h"
#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/ToolSpecs.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/Project/ProjectStore.h"

#include "Agent/Executor/ExecutorTestSupport.h"
#include "support/AgentTestSupport.h"

#include <QJsonArray>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using AgentTestSupport::await;

QStringList catalogueClientNames() {
  QStringList names;
  for (const QJsonValue& def : ToolCatalogue::definitions()) {
    const QJsonObject o = def.toObject();
    // The provider runs its own tools ("type" set); they never reach us.
    if (o.contains("type")) continue;
    names.append(o.value("name").toString());
  }
  return names;
}

QStringList dispatchNames() {
  QStringList names;
  for (const ToolSpec& e : ToolSpecs::all()) names.append(e.name);
  return names;
}

ToolResult runTool(const QString& name, const QJsonObject& input = {}) {
  ProjectStore store;
  return await(ToolDispatch::run(ToolContext{&store}, name, input));
}

TEST(ToolDispatch, NamesExactlyTheCatalogueClientTools) {
  QStringList dispatch = dispatchNames();
  QStringList catalogue = catalogueClientNames();
  EXPECT_EQ(dispatch.size(), 116);
  EXPECT_EQ(dispatch.removeDuplicates(), 0);
  dispatch.sort();
  catalogue.sort();
  EXPECT_EQ(dispatch, catalogue);
  EXPECT_FALSE(dispatchNames().contains("web_search"));
}

TEST(ToolDispatch, UnknownNamesGetExactlyTheUnknownToolError) {
  const QString names[] = {"Seek",        "seek ", " seek",  "SEEK",
                           "web_search",  "",      "seek\n", "get_project_state\t",
                           "no_such_tool"};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const ToolResult result = runTool(name, QJsonObject{{"seconds", 12}});
    EXPECT_EQ(result, ToolResult::fromJson(QJsonObject{{"error", "Unknown tool: " + name}}));
  }
  EXPECT_EQ(runTool("").json.toObject().value("error").toString(),
            QStringLiteral("Unknown tool: "));
}

TEST(ToolDispatch, ToolsWithoutABodyInThisBuildRefuseWithoutRetry) {
  // Every catalogued tool may have its body by now, so the refusal is run
  // through entries of the test's own: one of a later build, and one named
  // like a tool whose input would fail the type check (the refusal comes
  // first).
  struct Case {
    const char* name;
    QString tool;
    QJsonObject input;
  };
  const Case cases[] = {
      {"a later build's tool", "reverse_clip", {}},
      {"before the type check", "split_clip", {{"atSeconds", "soon"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectStore store;
    const ProjectState before = store.state();
    const ToolSpec entry{c.tool, nullptr};
    const ToolResult result =
        await(ToolDispatch::runEntry(&entry, ToolContext{&store}, c.tool, c.input));
    EXPECT_EQ(result, ToolDispatch::notAvailable(c.tool));
    const QJsonObject o = result.json.toObject();
    EXPECT_EQ(o.value("error").toString(), c.tool + " is not available in this build.");
    EXPECT_EQ(o.value("cause").toString(), QStringLiteral("not_available"));
    EXPECT_EQ(o.value("retryable"), QJsonValue(false));
    EXPECT_TRUE(o.value("note").toString().startsWith(
        QStringLiteral("This will fail the same way again — do not retry it.")));
    EXPECT_EQ(store.state(), before);
    EXPECT_EQ(store.revision(), 0);
  }
  // No entry at all is the unknown-tool answer, as run() gives it.
  ProjectStore store;
  EXPECT_EQ(await(ToolDispatch::runEntry(nullptr, ToolContext{&store}, "reverse_clip", {})),
            ToolDispatch::unknownTool("reverse_clip"));
}

TEST(ToolDispatch, ARequiredNumberOfAnotherTypeIsNamedAsNeedingANumber) {
  const struct {
    const char* name;
    const char* tool;
    QJsonObject input;
    QString error;  // empty: the tool's own answer, not the type refusal
  } cases[] = {
      {"text for a time", "split_clip", {{"atSeconds", "soon"}}, "atSeconds must be a number"},
      {"a numeric text", "set_frame_rate", {{"fps", "30"}}, "fps must be a number"},
      {"an array", "seek", {{"seconds", QJsonArray{1}}}, "seconds must be a number"},
      {"an object for an integer",
       "set_track_lock",
       {{"kind", "video"}, {"track", QJsonObject{}}, {"locked", true}},
       "track must be a number"},
      {"absent", "split_clip", {}, {}},
      {"null", "split_clip", {{"atSeconds", QJsonValue::Null}}, {}},
      {"a number", "set_frame_rate", {{"fps", 30}}, {}},
      {"a text field holding text", "set_canvas_ratio", {{"ratio", "16:9"}}, {}},
      // An optional number of another type takes its default, as before.
      {"optional text", "get_media_library", {{"offset", "100"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject answer = runTool(c.tool, c.input).json.toObject();
    if (c.error.isEmpty())
      EXPECT_FALSE(answer.value("error").toString().endsWith("must be a number"))
          << answer.value("error").toString().toStdString();
    else
      EXPECT_EQ(answer, (QJsonObject{{"error", c.error}}));
  }
}

TEST(ToolDispatch, ProjectStateReadsTheStoreAndItsDetail) {
  ProjectStore store;
  store.mutate([](ProjectState& s) {
    s.name = "Launch film";
    for (int i = 0; i < 51; ++i) s.library.append(MediaAsset{});
  });
  const auto snapshot = [&](const QJsonObject& input) {
    return await(ToolDispatch::run(ToolContext{&store}, "get_project_state", input))
        .json.toObject();
  };
  const QJsonObject automatic = snapshot({});
  EXPECT_EQ(automatic.value("projectName").toString(), QStringLiteral("Launch film"));
  EXPECT_TRUE(automatic.value("library").isString());
  EXPECT_TRUE(snapshot(QJsonObject{{"detail", "full"}}).value("library").isArray());
  // "detail" that is not text counts as absent.
  EXPECT_TRUE(snapshot(QJsonObject{{"detail", 1}}).value("library").isString());
  EXPECT_EQ(store.revision(), 1);
}

// The snapshot reports a title as the renderer lays it out at the render
// size: its width, its lines and the size auto-fit shrank it to.
TEST(ToolDispatch, ProjectStateMeasuresTitlesWithTheRenderersLayout) {
  MotionLayer headline;
  headline.kind = MotionLayer::Kind::text;
  headline.text = QStringLiteral("Headline of incomprehensibilities");
  headline.sizeRel = 0.2;
  headline.fontName = QStringLiteral("Inter");
  MotionClip m;
  m.spec.layers = {headline};
  ProjectStore store;
  store.mutate([&](ProjectState& s) {
    s.ratio = CanvasRatio::wide;
    s.motions.append(m);
  });
  const std::optional<MotionRenderer::TextMetrics> want =
      MotionRenderer::textMetrics(headline, QSizeF(1920, 1080));
  ASSERT_TRUE(want);
  ASSERT_LT(want->fittedFontSize, want->requestedFontSize - 0.5);
  const QJsonObject snapshot =
      await(ToolDispatch::run(ToolContext{&store}, "get_project_state", {{"detail", "full"}}))
          .json.toObject();
  const QJsonObject style =
      snapshot.value("motionClips").toArray().first().toObject().value("textStyle").toObject();
  EXPECT_EQ(style.value("renderedWidthPctOfFrame").toInteger(),
            qint64(std::round(want->widthFrac * 100)));
  EXPECT_EQ(style.value("renderedLines").toInteger(), want->lines);
  EXPECT_EQ(style.value("autoFitShrankTo").toInteger(), qint64(want->fittedFontSize));
  EXPECT_GE(want->lines, 2);
}

TEST(CallerPolicy, EachCallerRunsOnlyWhatItMay) {
  struct Case {
    const char* name;
    ToolCaller caller;
    const char* tool;
    const char* refusal;  // the "error" text, or nullptr when it may run
  };
  const char* approval =
      "Only the user can approve the plan (the Approve plan pill). End the turn and tell them it "
      "is ready.";
  const Case cases[] = {
      {"chat agent approving its own plan", ToolCaller::chatAgent, "approve_plan", approval},
      {"chat agent editing", ToolCaller::chatAgent, "split_clip", nullptr},
      {"research subagent approving a plan", ToolCaller::researchSubagent, "approve_plan",
       "Tool approve_plan is not available to research subagents."},
      {"research subagent editing", ToolCaller::researchSubagent, "delete_clips",
       "Tool delete_clips is not available to research subagents."},
      {"research subagent delegating further", ToolCaller::researchSubagent, "delegate_research",
       "Tool delegate_research is not available to research subagents."},
      {"research subagent reading the project", ToolCaller::researchSubagent, "get_project_state",
       nullptr},
      {"research subagent writing its notes", ToolCaller::researchSubagent, "write_footage_notes",
       nullptr},
      // A bearer token names a client program, not the person who approves.
      {"outside agent approving", ToolCaller::outsideAgent, "approve_plan",
       "Only the user can approve the plan, in qor (the Approve plan pill). Tell them it is "
       "ready."},
      {"the user's own interface", ToolCaller::user, "approve_plan", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ToolResult> refusal = CallerPolicy::refusal(c.caller, c.tool);
    if (!c.refusal) {
      EXPECT_FALSE(refusal.has_value());
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    const QJsonObject o = refusal->json.toObject();
    EXPECT_EQ(o.value("error").toString(), QString::fromUtf8(c.refusal));
    if (c.caller == ToolCaller::chatAgent) {
      EXPECT_EQ(o.value("cause").toString(), QStringLiteral("plan_not_approved"));
      EXPECT_EQ(o.value("retryable"), QJsonValue(false));
    }
  }
  // Every tool a research subagent is offered is one the dispatch knows.
  for (const QString& name : ToolCatalogue::researchToolNames()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_NE(ToolSpecs::find(name), nullptr);
    EXPECT_FALSE(CallerPolicy::refusal(ToolCaller::researchSubagent, name).has_value());
  }
}

}  // namespace
