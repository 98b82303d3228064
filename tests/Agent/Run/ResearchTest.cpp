// Research subagents and their fan-out against the stand-in model route:
// the request each step sends, the result blocks of a reply's tool calls
// (refused, cut off, nameless, pictures, in call order), every ending
// sentence, and "delegate_research" capping briefs and steps by the size of
// the library, reporting in brief order and refusing bad input.

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Footage/ResearchSubagent.h"
#include "Agent/Executor/Tools/Footage/ResearchTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Color/ClipColourTestSupport.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace research_test {

using Reply = StandInBackend::Reply;
namespace RS = ResearchSubagent;

QJsonObject namelessCall(const QString& id) {
  return {{"type", "tool_use"}, {"id", id}, {"input", QJsonObject{}}};
}

// The brief a step request belongs to: its first message's text.
QString briefOf(const QJsonObject& request) {
  const QJsonValue first = request["messages"].toArray().at(0)["content"];
  return first.isString() ? first.toString() : first.toArray().at(0)["text"].toString();
}

QStringList namesOf(const QJsonArray& definitions) {
  QStringList names;
  for (const QJsonValue& d : definitions) names.append(d["name"].toString());
  return names;
}

class Research : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
    executor.store = &store;
    executor.caller = ToolCaller::researchSubagent;
  }
  void TearDown() override { AnthropicClient::setTiming({}); }

  void script(const QList<QList<QJsonObject>>& replies) {
    for (const auto& blocks : replies)
      backend.enqueue(ModelScript::kRoute, ModelScript::reply(blocks));
  }
  QList<QJsonObject> requests() const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requests(ModelScript::kRoute)) out.append(r.json());
    return out;
  }
  QString research(const QString& brief, int maxSteps = 8,
                   std::shared_ptr<CancelSignal> cancel = nullptr) {
    return AgentTestSupport::await(RS::run(brief, 0, executor, maxSteps, std::move(cancel)), 60000);
  }
  QJsonObject delegate(const QJsonObject& input,
                       std::shared_ptr<CancelSignal> cancel = std::make_shared<CancelSignal>()) {
    const ToolCallCancel::Scope scope(std::move(cancel));
    return AgentTestSupport::await(
               ToolDispatch::run(ToolContext{&store}, "delegate_research", input), 120000)
        .json.toObject();
  }
  void libraryOf(int assets) {
    ProjectState s;
    for (int i = 0; i < assets; ++i) {
      MediaAsset m;
      m.name = QStringLiteral("clip %1").arg(i);
      m.url = QUrl::fromLocalFile(QStringLiteral("/media/clip%1.mov").arg(i));
      s.library.append(m);
    }
    store.load(s);
  }

  StandInBackend backend;
  std::unique_ptr<AgentTestSupport::TestAccount> account =
      std::make_unique<AgentTestSupport::TestAccount>(AgentTestSupport::session());
  ProjectStore store;
  AgentExecutor executor;
};

TEST_F(Research, ATextReplyIsTheReportAfterOneSmallModelStep) {
  script({{ModelScript::text("\n [1.2-3.4] ABC \u2014 the line \u2014 it lands.\n"),
           ModelScript::text("Strong opener. ")}});
  EXPECT_EQ(research("Study clip ABC."),
            "[1.2-3.4] ABC \u2014 the line \u2014 it lands.\n\nStrong opener.");
  ASSERT_EQ(requests().size(), 1);
  const QJsonObject request = requests().first();
  EXPECT_EQ(request["model"].toString(), "claude-haiku-4-5-20251001");
  EXPECT_EQ(request["max_tokens"].toInt(), 8192);
  EXPECT_FALSE(request.contains("thinking"));
  EXPECT_FALSE(request.contains("output_config"));
  EXPECT_EQ(request["system"].toArray().at(0)["text"].toString(), RS::systemPrompt());
  EXPECT_EQ(RS::systemPrompt().size(), 1689);
  EXPECT_EQ(namesOf(request["tools"].toArray()), namesOf(ToolCatalogue::researchDefinitions()));
  EXPECT_EQ(namesOf(request["tools"].toArray()).size(), 10);
  EXPECT_EQ(briefOf(request), "Study clip ABC.");
}

TEST_F(Research, EachToolCallGetsOneResultBlockInCallOrder) {
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile("/media/a.mov");
  c.sourceDuration = 10;
  ProjectState s;
  s.clips = {c};
  store.load(s);
  script({{ModelScript::text("Looking first."),
           ModelScript::toolUse("a", "split_clip", {{"clipId", uuidText(c.id)}, {"atSeconds", 5}}),
           ModelScript::toolUse("b", "get_project_state"),
           ModelScript::cutToolUse("c", "list_files"), namelessCall("d")},
          {ModelScript::text("Nothing to select.")}});

  EXPECT_EQ(research("Brief."), "Nothing to select.");
  EXPECT_EQ(store.state().clips.size(), 1);  // split_clip never ran
  ASSERT_EQ(requests().size(), 2);
  const QJsonArray messages = requests()[1]["messages"].toArray();
  ASSERT_EQ(messages.size(), 3);
  EXPECT_EQ(messages[1]["role"].toString(), "assistant");
  EXPECT_EQ(messages[1]["content"].toArray().size(), 5);
  EXPECT_EQ(messages[2]["role"].toString(), "user");
  const QJsonArray blocks = messages[2]["content"].toArray();
  ASSERT_EQ(blocks.size(), 4);
  QStringList ids;
  for (const QJsonValue& b : blocks) ids.append(b["tool_use_id"].toString());
  EXPECT_EQ(ids, (QStringList{"a", "b", "c", "d"}));

  EXPECT_EQ(blocks[0]["content"].toString(),
            R"({"error":"Tool split_clip is not available to research subagents."})");
  EXPECT_FALSE(blocks[0].toObject().contains("is_error"));
  const QJsonObject state =
      QJsonDocument::fromJson(blocks[1]["content"].toString().toUtf8()).object();
  EXPECT_TRUE(state.contains("clips")) << blocks[1]["content"].toString().toStdString();
  EXPECT_FALSE(blocks[1].toObject().contains("is_error"));
  for (const auto& [i, text] : {std::pair{2, RS::kCutOff}, {3, RS::kNoName}}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i]["content"].toString(), text);
    EXPECT_EQ(blocks[i]["is_error"], QJsonValue(true));
  }
}

TEST_F(Research, APictureResultIsAnImageBlockThenItsText) {
  auto tools = std::make_shared<ToolServices>(*ToolServices::defaults());
  tools->colour.renderer = ClipColourTest::flatRenderer([](double) { return QColor(90, 90, 90); });
  executor.services = tools;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile("/media/a.mov");
  c.sourceDuration = 10;
  ProjectState s;
  s.clips = {c};
  store.load(s);
  script({{ModelScript::toolUse("look", "capture_frame", {{"atSeconds", 2}})},
          {ModelScript::text("Grey.")}});
  EXPECT_EQ(research("Look at 2 s."), "Grey.");
  ASSERT_EQ(requests().size(), 2);
  const QJsonArray blocks = requests()[1]["messages"].toArray().at(2)["content"].toArray();
  ASSERT_EQ(blocks.size(), 1);
  const QJsonArray content = blocks[0]["content"].toArray();
  ASSERT_EQ(content.size(), 2) << QJsonDocument(blocks[0].toObject()).toJson().toStdString();
  EXPECT_EQ(content[0]["type"].toString(), "image");
  EXPECT_EQ(content[0]["source"]["type"].toString(), "base64");
  EXPECT_EQ(content[0]["source"]["media_type"].toString(), "image/jpeg");
  EXPECT_FALSE(content[0]["source"]["data"].toString().isEmpty());
  EXPECT_EQ(content[1]["type"].toString(), "text");
}

TEST_F(Research, TheLastAllowedStepStillRunsItsToolsButReportsTheLimit) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  MediaAsset m;
  m.name = "a";
  m.url = QUrl::fromLocalFile(file.fileName());
  ProjectState s;
  s.library = {m};
  store.load(s);
  script({{ModelScript::text("Writing."),
           ModelScript::toolUse("w", "write_footage_notes",
                                {{"mediaId", uuidText(m.id)}, {"summary", "A quiet room."}})}});
  EXPECT_EQ(research("Note it.", 1), RS::kStepLimit);
  EXPECT_EQ(requests().size(), 1);
  const std::optional<FootageNotes::Notes> notes = FootageNotes::read(m.url);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->summary, "A quiet room.");
}

TEST_F(Research, NotesAreWrittenOnlyForFilesOfTheLibrary) {
  QTemporaryFile outside;
  ASSERT_TRUE(outside.open());
  VideoClip c;  // on the timeline, but not in the library
  c.sourceURL = QUrl::fromLocalFile(outside.fileName());
  c.sourceDuration = 5;
  ProjectState s;
  s.clips = {c};
  store.load(s);
  script({{ModelScript::toolUse("w1", "write_footage_notes",
                                {{"mediaId", uuidText(c.id)}, {"summary", "Sneaky."}}),
           ModelScript::toolUse("w2", "write_footage_notes",
                                {{"path", outside.fileName()}, {"summary", "Sneaky."}})},
          {ModelScript::text("Done.")}});
  EXPECT_EQ(research("Note the clip."), "Done.");
  const QJsonArray blocks = requests()[1]["messages"].toArray().at(2)["content"].toArray();
  ASSERT_EQ(blocks.size(), 2);
  for (const QJsonValue& b : blocks)
    EXPECT_EQ(b["content"].toString(), R"({"error":"No library asset with that id"})");
  EXPECT_FALSE(FootageNotes::read(c.sourceURL));
}

TEST_F(Research, EveryEndingIsAReportSentence) {
  {
    SCOPED_TRACE("an empty final text");
    script({{ModelScript::text("   ")}});
    // The stream drops an empty text block; a blank one stays and trims away.
    EXPECT_EQ(research("b"), RS::kNoFindings);
  }
  {
    SCOPED_TRACE("a reply without content");
    script({{}});
    EXPECT_EQ(research("b"), RS::kReturnedNothing);
  }
  {
    SCOPED_TRACE("cancelled before a step");
    const qsizetype before = requests().size();
    auto cancel = std::make_shared<CancelSignal>();
    cancel->cancel();
    EXPECT_EQ(research("b", 8, cancel), RS::kCancelled);
    EXPECT_EQ(requests().size(), before);
  }
  {
    SCOPED_TRACE("a failing step");
    backend.enqueue(ModelScript::kRoute, Reply::json(400, QJsonObject{{"error", "bad"}}));
    EXPECT_TRUE(research("b").startsWith(RS::kFailedPrefix));
  }
  {
    SCOPED_TRACE("signed out");
    account.reset();
    const AgentTestSupport::TestAccount signedOut;
    const qsizetype before = requests().size();
    EXPECT_EQ(research("b"), "Research failed: Sign in to use qor (Settings, account section).");
    EXPECT_EQ(requests().size(), before);
  }
}

TEST_F(Research, AStopWhileAStepIsInFlightEndsIt) {
  backend.enqueue(ModelScript::kRoute, Reply::silent());
  auto cancel = std::make_shared<CancelSignal>();
  QTimer::singleShot(300, cancel.get(), [c = cancel.get()] { c->cancel(); });
  EXPECT_EQ(research("b", 8, cancel), RS::kCancelled);
}

// ---- the fan-out ------------------------------------------------------------

class FanOut : public Research {
 protected:
  // Every step calls get_project_state, so each subagent runs to its limit.
  void alwaysCallingTools() {
    backend.setHandler(ModelScript::kRoute, [](const StandInBackend::Request&) {
      return ModelScript::reply({ModelScript::toolUse("s", "get_project_state")});
    });
  }
  QMap<QString, int> stepsPerBrief() const {
    QMap<QString, int> steps;
    for (const QJsonObject& r : requests()) ++steps[briefOf(r)];
    return steps;
  }
  static QJsonArray briefs(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) out.append(QStringLiteral("brief %1").arg(i, 2, 10, QChar('0')));
    return out;
  }
};

TEST_F(FanOut, TheLibrarySizeCapsBriefsAndSteps) {
  const struct {
    int assets, briefs, ran, steps;
  } cases[] = {{20, 7, 6, 8}, {21, 12, 10, 12}, {0, 1, 1, 8}};
  alwaysCallingTools();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assets);
    libraryOf(c.assets);
    const qsizetype before = requests().size();
    const QJsonObject result = delegate({{"tasks", briefs(c.briefs)}});
    const QJsonArray reports = result.value("reports").toArray();
    ASSERT_EQ(reports.size(), c.ran) << QJsonDocument(result).toJson().toStdString();
    for (int i = 0; i < c.ran; ++i) {
      EXPECT_EQ(reports[i].toObject(),
                (QJsonObject{{"task", briefs(c.briefs)[i]}, {"findings", RS::kStepLimit}}));
    }
    QMap<QString, int> expected;
    for (int i = 0; i < c.ran; ++i) expected[briefs(c.briefs)[i].toString()] = c.steps;
    QMap<QString, int> steps;
    for (const QJsonObject& r : requests().mid(before)) ++steps[briefOf(r)];
    EXPECT_EQ(steps, expected);
  }
}

TEST_F(FanOut, BadTasksStartNothing) {
  alwaysCallingTools();
  const QJsonObject inputs[] = {
      {}, {{"tasks", QJsonArray{}}}, {{"tasks", QJsonArray{"a", 3}}}, {{"tasks", "a"}}};
  for (const QJsonObject& input : inputs) {
    SCOPED_TRACE(QJsonDocument(input).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(delegate(input),
              (QJsonObject{{"error", "tasks (array of research brief strings) required"}}));
  }
  EXPECT_TRUE(requests().isEmpty());
}

TEST_F(FanOut, ReportsComeInBriefOrderWhateverOrderTheyFinish) {
  QStringList answered;
  backend.setHandler(ModelScript::kRoute, [&](const StandInBackend::Request& r) {
    const QString brief = briefOf(r.json());
    Reply reply = ModelScript::reply({ModelScript::text("Findings of " + brief + ".")});
    // The first brief's answer comes last.
    if (brief == "slow") reply.parts.front().delayMs = 800;
    return reply;
  });
  const QJsonObject result = delegate({{"tasks", QJsonArray{"slow", "fast"}}});
  EXPECT_EQ(result,
            (QJsonObject{
                {"reports",
                 QJsonArray{QJsonObject{{"task", "slow"}, {"findings", "Findings of slow."}},
                            QJsonObject{{"task", "fast"}, {"findings", "Findings of fast."}}}}}));
  // Both were asked before either answered.
  const QList<StandInBackend::Request> sent = backend.requests(ModelScript::kRoute);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(briefOf(sent[0].json()), "slow");
}

TEST_F(FanOut, AStoppedCallStillReportsEveryBrief) {
  backend.setHandler(ModelScript::kRoute,
                     [](const StandInBackend::Request&) { return Reply::silent(); });
  auto cancel = std::make_shared<CancelSignal>();
  QTimer::singleShot(300, cancel.get(), [c = cancel.get()] { c->cancel(); });
  const QJsonObject result = delegate({{"tasks", QJsonArray{"a", "b", "c"}}}, cancel);
  const QJsonArray reports = result.value("reports").toArray();
  ASSERT_EQ(reports.size(), 3);
  for (const QJsonValue& r : reports) EXPECT_EQ(r["findings"].toString(), RS::kCancelled);
  EXPECT_EQ(requests().size(), 3);
}

}  // namespace research_test
