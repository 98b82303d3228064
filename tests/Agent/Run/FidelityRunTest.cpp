// Whole agent runs that score an edit against a reference: the model has a
// generated three-shot movie analysed, cuts the timeline holding that same
// movie at the cuts the analysis found, scores it (a pass) and stands a
// timeline frame beside the reference's; a timeline of one long shot
// scores lower, with the pacing named first. No temporary movie is left.

#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QImage>

namespace {

class FidelityRun : public RunFixture {
 protected:
  QTemporaryDir media{QDir::homePath() + QStringLiteral("/qor-fidelity-run-XXXXXX")};
  QTemporaryDir looksDir;
  StyleProfileStore looks{looksDir.filePath(QStringLiteral("style-profiles"))};
  QString reference;
  QList<QJsonObject> plan;  // the tool calls still to make, one a turn
  bool cutAtTheCuts = false;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    // The session's executor measures without a font catalogue.
    const auto seams = std::make_shared<ReferenceSeams>();
    seams->looks = &looks;
    seams->analysis.ranker = StyleReference::FontRanker{};
    seams->analysis.beatsFolder = TestSupport::sandboxRoot() + "/fidelity-run-beats";
    QDir().mkpath(seams->analysis.beatsFolder);
    const auto services = std::make_shared<ToolServices>(*ToolServices::defaults());
    services->referenceTools = seams;
    session->executor().services = services;
    options.toolRunner = {};  // the session's own executor and its real tools
    backend.setHandler(ModelScript::kRoute,
                       [this](const StandInBackend::Request& r) { return modelTurn(r); });
  }

  // `inputs` one after another at 160 × 90, 25 frames a second, every frame
  // a key frame, no sound.
  QString movie(const QString& name, const QStringList& inputs) {
    QStringList args;
    QString graph;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
      args << "-f"
           << "lavfi"
           << "-i" << inputs.at(i);
      graph += QStringLiteral("[%1]").arg(i);
    }
    const QString path = QDir(media.path()).filePath(name);
    args << "-filter_complex"
         << graph + QStringLiteral("concat=n=%1,format=yuv420p[v]").arg(inputs.size()) << "-map"
         << "[v]"
         << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-g"
         << "1" << path;
    return TestSupport::runFfmpeg(args) ? path : QString();
  }

  void loadTimelineOf(const QString& path, double seconds) {
    VideoClip c;
    c.name = QFileInfo(path).baseName();
    c.sourceURL = QUrl::fromLocalFile(path);
    c.sourceDuration = seconds;
    setClips({c});
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    if (!request.json().contains("messages")) return Reply::json(200, QJsonObject{});
    if (turn++ == 1 && cutAtTheCuts && session->executor().reference->lastAnalysis) {
      // The model reads the analysis and cuts where the reference cuts.
      QList<QJsonObject> splits;
      const QList<StyleReference::Shot>& shots =
          session->executor().reference->lastAnalysis->measurements.shots;
      for (qsizetype i = 1; i < shots.size(); ++i)
        splits.append(ModelScript::toolUse(
            QStringLiteral("cut%1").arg(i), "split_clip",
            {{"atSeconds", shots.at(i).startSeconds}, {"snapToQuiet", false}}));
      plan = splits + plan;
    }
    if (plan.isEmpty())
      return ModelScript::reply({ModelScript::text("Scored.")}).withHeader("x-qor-run", "run-1");
    return ModelScript::reply({plan.takeFirst()}).withHeader("x-qor-run", "run-1");
  }

  QJsonObject resultOf(const QString& id) const {
    for (const QJsonObject& block : toolResults())
      if (block.value("tool_use_id") == id) return block;
    return {};
  }
  static QJsonObject jsonContent(const QJsonObject& block) {
    return QJsonDocument::fromJson(block.value("content").toString().toUtf8()).object();
  }
  static QStringList temporaryMovies() {
    return QDir(AppPaths::privateTemporaryFolder())
        .entryList({"qor-fidelity-*", ".qor-fidelity-*"}, QDir::Files | QDir::Hidden);
  }
};

TEST_F(FidelityRun, AnEditCutAtTheReferencesCutsPassesAndIsComparedFrameByFrame) {
  reference =
      movie("reference.mp4", {"color=c=orange:s=160x90:r=25:d=1.5", "smptebars=s=160x90:r=25:d=1.5",
                              "rgbtestsrc=s=160x90:r=25:d=1.5"});
  ASSERT_FALSE(reference.isEmpty());
  loadTimelineOf(reference, 4.5);
  cutAtTheCuts = true;
  plan = {ModelScript::toolUse("analyse", "analyze_reference", {{"path", reference}}),
          ModelScript::toolUse("score", "score_fidelity", {}),
          ModelScript::toolUse("look", "compare_to_reference", {{"atSeconds", 2.0}})};
  run("Cut my video like this one and tell me how close it is");
  EXPECT_EQ(reportedOutcome(), "finished");

  ASSERT_TRUE(session->executor().reference->lastAnalysis);
  const qsizetype shots = session->executor().reference->lastAnalysis->measurements.shots.size();
  ASSERT_EQ(shots, 3);
  EXPECT_EQ(store.state().clips.size(), 3);

  const QJsonObject score = jsonContent(resultOf("score"));
  ASSERT_FALSE(score.contains("error")) << QJsonDocument(score).toJson().toStdString();
  EXPECT_EQ(score.value("passed"), true) << QJsonDocument(score).toJson().toStdString();
  EXPECT_GE(score.value("overall").toDouble(), 0.85);
  EXPECT_EQ(score.value("reference"), "reference.mp4");
  EXPECT_EQ(score.value("render").toObject().value("shots").toInt(), 3);

  // The side-by-side: a picture, and the measured seam in its text.
  const QJsonArray looked = resultOf("look").value("content").toArray();
  ASSERT_EQ(looked.size(), 2) << QJsonDocument(resultOf("look")).toJson().toStdString();
  const QJsonObject source = looked.at(0).toObject().value("source").toObject();
  EXPECT_EQ(source.value("media_type"), "image/jpeg");
  const QImage pair =
      QImage::fromData(QByteArray::fromBase64(source.value("data").toString().toLatin1()), "JPG");
  ASSERT_FALSE(pair.isNull());
  EXPECT_EQ(pair.height(), 400);
  EXPECT_GT(pair.width(), pair.height());  // two frames side by side
  const QString text = looked.at(1).toObject().value("text").toString();
  const QJsonObject seam =
      QJsonDocument::fromJson(text.section(u'\n', 1).toUtf8()).object().value("seam").toObject();
  EXPECT_TRUE(seam.contains("deltaE")) << text.toStdString();

  EXPECT_TRUE(temporaryMovies().isEmpty()) << temporaryMovies().join(", ").toStdString();
}

TEST_F(FidelityRun, OneLongShotScoresLowerWithThePacingFirst) {
  reference =
      movie("reference.mp4", {"color=c=orange:s=160x90:r=25:d=1.5", "smptebars=s=160x90:r=25:d=1.5",
                              "rgbtestsrc=s=160x90:r=25:d=1.5"});
  const QString longShot = movie("long.mp4", {"color=c=orange:s=160x90:r=25:d=4.5"});
  ASSERT_FALSE(reference.isEmpty() || longShot.isEmpty());
  loadTimelineOf(longShot, 4.5);
  plan = {ModelScript::toolUse("analyse", "analyze_reference", {{"path", reference}}),
          ModelScript::toolUse("score", "score_fidelity", {})};
  run("How close is my cut to this reference?");
  EXPECT_EQ(reportedOutcome(), "finished");

  const QJsonObject score = jsonContent(resultOf("score"));
  ASSERT_FALSE(score.contains("error")) << QJsonDocument(score).toJson().toStdString();
  EXPECT_EQ(score.value("passed"), false);
  EXPECT_LT(score.value("overall").toDouble(), 0.85);
  const QJsonArray worst = score.value("worst").toArray();
  ASSERT_FALSE(worst.isEmpty());
  EXPECT_TRUE(worst.at(0).toString().startsWith("Pacing: median shot "))
      << QJsonDocument(score).toJson().toStdString();
  EXPECT_TRUE(score.value("note").toString().startsWith("Below 0.85"));
  EXPECT_TRUE(temporaryMovies().isEmpty()) << temporaryMovies().join(", ").toStdString();
}

}  // namespace
