// A whole agent run that learns a look from a reference: the model has a
// generated three-shot movie analysed (the answer is the sheet of one frame
// per shot, the measurement's progress lines show in the chat), saves the
// look, lists the looks and reads the project state, where the look is the
// active one. And what the reference tools learnt stays with the project and
// the executor it was learnt in.

#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/StyleProfile/StyleProfileStore.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

class ReferenceRun : public RunFixture {
 protected:
  QTemporaryDir media{QDir::homePath() + QStringLiteral("/qor-reference-run-XXXXXX")};
  QTemporaryDir looksDir;
  StyleProfileStore looks{looksDir.filePath(QStringLiteral("style-profiles"))};
  QString reference;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    // The session's executor measures without a font catalogue.
    const auto seams = std::make_shared<ReferenceSeams>();
    seams->looks = &looks;
    seams->analysis.ranker = StyleReference::FontRanker{};
    seams->analysis.beatsFolder = TestSupport::sandboxRoot() + "/reference-run-beats";
    QDir().mkpath(seams->analysis.beatsFolder);
    const auto services = std::make_shared<ToolServices>(*ToolServices::defaults());
    services->referenceTools = seams;
    session->executor().services = services;
  }

  // Three still patterns of 1.5 s each at 160 × 90, every frame a key frame,
  // no sound.
  QString threeShots() {
    const QString path = QDir(media.path()).filePath("reference.mp4");
    const bool made = TestSupport::runFfmpeg({"-f",
                                              "lavfi",
                                              "-i",
                                              "color=c=orange:s=160x90:r=25:d=1.5",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "smptebars=s=160x90:r=25:d=1.5",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "rgbtestsrc=s=160x90:r=25:d=1.5",
                                              "-filter_complex",
                                              "[0][1][2]concat=n=3,format=yuv420p[v]",
                                              "-map",
                                              "[v]",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "ultrafast",
                                              "-g",
                                              "1",
                                              path});
    return made ? path : QString();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    if (!request.json().contains("messages")) return Reply::json(200, QJsonObject{});
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse("analyse", "analyze_reference", {{"path", reference}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse(
            "save", "save_style_profile",
            {{"name", "Test patterns"}, {"feel", "three hard cuts between test cards"}})};
        break;
      case 2:
        blocks = {ModelScript::toolUse("list", "list_style_profiles", {})};
        break;
      case 3:
        blocks = {ModelScript::toolUse("state", "get_project_state", {})};
        break;
      default:
        blocks = {ModelScript::text("The look is saved and active.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  QJsonObject resultOf(const QString& id) const {
    for (const QJsonObject& block : toolResults())
      if (block.value("tool_use_id") == id) return block;
    return {};
  }
  static QJsonObject jsonContent(const QJsonObject& block) {
    return QJsonDocument::fromJson(block.value("content").toString().toUtf8()).object();
  }
};

TEST_F(ReferenceRun, AnalysesAReferenceThenSavesAndListsItsLook) {
  reference = threeShots();
  ASSERT_FALSE(reference.isEmpty());
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Cut my video like this one");
  EXPECT_EQ(reportedOutcome(), "finished");

  // The analysis: the sheet, with the measurement in its text.
  const QJsonArray analysed = resultOf("analyse").value("content").toArray();
  ASSERT_EQ(analysed.size(), 2) << QJsonDocument(resultOf("analyse")).toJson().toStdString();
  const QJsonObject source = analysed.at(0).toObject().value("source").toObject();
  EXPECT_EQ(source.value("media_type"), "image/jpeg");
  EXPECT_FALSE(
      QImage::fromData(QByteArray::fromBase64(source.value("data").toString().toLatin1()), "JPG")
          .isNull());
  const QString text = analysed.at(1).toObject().value("text").toString();
  const QJsonObject answer = QJsonDocument::fromJson(text.section(u'\n', 1).toUtf8()).object();
  EXPECT_EQ(answer.value("referencePath"), reference);
  const QJsonArray shots = answer.value("measured").toObject().value("shots").toArray();
  ASSERT_EQ(shots.size(), 3) << text.toStdString();
  // A tile half a second after each cut (the shots are longer than 5/3 s),
  // as the sheet delivered it (the nearest frame it decoded, to 0.1 s).
  const QString caption = text.section(u'\n', 0, 0);
  const QString prefix = "One tile per detected shot, reading order, at seconds [";
  ASSERT_TRUE(caption.startsWith(prefix) && caption.endsWith("].")) << caption.toStdString();
  const QStringList tiles = caption.mid(prefix.size()).chopped(2).split(QStringLiteral(", "));
  ASSERT_EQ(tiles.size(), 3) << caption.toStdString();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tiles[i], QString::asprintf("%.2f", tiles[i].toDouble()));
    EXPECT_NEAR(tiles[i].toDouble(), shots[i].toObject().value("startSeconds").toDouble() + 0.5,
                0.15);
  }
  ASSERT_TRUE(session->executor().reference->lastAnalysis);
  EXPECT_EQ(session->executor().reference->lastAnalysis->path, reference);

  // Its progress lines in the chat.
  QStringList chips;
  for (const AgentChatEntry& e : session->entries()) chips += e.toolChips;
  EXPECT_TRUE(chips.contains("Watching reference.mp4 — 4s, frame by frame"))
      << chips.join(" | ").toStdString();
  EXPECT_TRUE(chips.contains("Laying out one frame per shot")) << chips.join(" | ").toStdString();

  // The saved look: its file, the project's active look, one undo step.
  const QJsonObject saved = jsonContent(resultOf("save"));
  ASSERT_EQ(saved.value("ok"), true) << QJsonDocument(saved).toJson().toStdString();
  const QString id = saved.value("id").toString();
  EXPECT_TRUE(QFile::exists(looks.folder() + u'/' + StyleProfileStore::fileName(id)));
  ASSERT_TRUE(looks.profile(id));
  EXPECT_EQ(looks.profile(id)->referencePath, reference);
  EXPECT_EQ(looks.profile(id)->measured, session->executor().reference->lastAnalysis->measurements);
  EXPECT_EQ(store.state().styleProfileID, id);
  EXPECT_EQ(store.undoStack().size(), 1);

  const QJsonArray rows = jsonContent(resultOf("list")).value("profiles").toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).toObject().value("id"), id);
  EXPECT_EQ(rows.at(0).toObject().value("isActive"), true);

  const QJsonObject active = jsonContent(resultOf("state")).value("activeLook").toObject();
  EXPECT_EQ(active.value("name"), "Test patterns");
  EXPECT_EQ(active.value("feel"), "three hard cuts between test cards");
}

// The answer of one call through `executor`, as the model would be given it.
QJsonObject ran(const AgentExecutor& executor, const QString& name, const QJsonObject& input) {
  const ToolResult r = AgentTestSupport::await(executor.execute(name, input), 60000);
  if (r.json.isObject()) return r.json.toObject();
  // A picture's text carries the object after its header line.
  return QJsonDocument::fromJson(r.text.mid(r.text.indexOf(u'{')).toUtf8()).object();
}

TEST_F(ReferenceRun, WhatTheReferenceToolsLearntStaysWithItsProjectAndExecutor) {
  reference = threeShots();
  ASSERT_FALSE(reference.isEmpty());
  ProjectState first;
  first.documentID = QUuid::createUuid();
  store.load(first);
  const auto executor = [this] { return session->executor(); };
  ASSERT_EQ(ran(executor(), "analyze_reference", {{"path", reference}}).value("ok"), true);
  // Named by nothing, the shot is the last analysed reference's.
  const QJsonObject shot = {
      {"fromSeconds", 0}, {"toSeconds", 1}, {"read", false}, {"motion", false}};
  const QString studyId = ran(executor(), "study_reference_shot", shot).value("studyId").toString();
  ASSERT_FALSE(studyId.isEmpty());
  const QJsonObject scaffold{{"studyId", studyId}, {"create", false}};
  ASSERT_FALSE(ran(executor(), "scaffold_from_study", scaffold).contains("error"));

  const struct {
    const char* tool;
    QJsonObject input;
    QString error;  // what a session that learnt nothing answers
  } forgotten[] = {
      {"study_reference_shot", shot,
       QStringLiteral("Capture failed: ") + ReferenceResolution::kNothingToStudy},
      {"scaffold_from_study", scaffold, ScaffoldTool::kNoStudyError},
      {"score_fidelity", {}, QString()},  // "no_reference"
  };
  const auto expectNothingLearnt = [&](const AgentExecutor& other) {
    for (const auto& c : forgotten) {
      SCOPED_TRACE(c.tool);
      const QJsonObject answer = ran(other, c.tool, c.input);
      if (c.error.isEmpty())
        EXPECT_EQ(answer.value("cause"), "no_reference")
            << QJsonDocument(answer).toJson().toStdString();
      else
        EXPECT_EQ(answer.value("error").toString(), c.error)
            << QJsonDocument(answer).toJson().toStdString();
    }
  };

  // Another executor on the same project (the outside agents' bridge) has
  // its own memory.
  {
    SCOPED_TRACE("a second executor");
    AgentExecutor bridge;
    bridge.caller = ToolCaller::outsideAgent;
    bridge.store = &store;
    bridge.playback = &playback;
    bridge.exporter = &exporter;
    expectNothingLearnt(bridge);
  }

  // Another project opened: the session's tools start over.
  ProjectState second;
  second.documentID = QUuid::createUuid();
  store.load(second);
  SCOPED_TRACE("another project");
  expectNothingLearnt(executor());
}

}  // namespace
