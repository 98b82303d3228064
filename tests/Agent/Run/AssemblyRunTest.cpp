// A whole agent run that builds a cut: the model reads a spoken
// interview's transcript (espeak-ng under a test picture, transcribed by
// the stand-in's speech route), lays its three sentences back to back on V1
// with assemble_cut and surveys the timeline it made. One undo takes the
// whole assembly away.

#include "Agent/Account/QorProxy.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Platform/UserDefaults.h"
#include "support/ModelRequests.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kScribe = QStringLiteral("/functions/v1/qor-scribe");

QJsonObject word(const QString& text, double start, double end) {
  return QJsonObject{
      {"text", text}, {"start", start}, {"end", end}, {"type", "word"}, {"speaker_id", "A"}};
}

class AssemblyRun : public RunFixture {
 protected:
  TestSupport::SandboxHome home;  // the media below may be sent
  QTemporaryDir media;
  MediaAsset interview;
  QHash<QString, QJsonObject> results;
  int turn = 0;
  bool surveyImage = false;  // the survey's result held a picture
  QString surveyText;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    UserDefaults::standard().remove("qor.transcriber");
    HostedRoutes::install(QorProxy::hostedPort());
  }
  void TearDown() override {
    HostedRoutes::install({});
    RunFixture::TearDown();
  }

  MediaAsset spoken(const QString& name, const QString& text, double seconds) {
    const QString espeak = QStandardPaths::findExecutable("espeak-ng");
    EXPECT_FALSE(espeak.isEmpty());
    const QString voice = QDir(media.path()).filePath(name + ".wav");
    QProcess speak;
    speak.start(espeak, {"-w", voice, text});
    EXPECT_TRUE(speak.waitForFinished(60000));
    const QString path = QDir(media.path()).filePath(name + ".mp4");
    EXPECT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-i",
                                        voice, "-af", "apad", "-t", QString::number(seconds),
                                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                        "yuv420p", "-c:a", "aac", path}));
    MediaAsset m;
    m.name = name;
    m.url = QUrl::fromLocalFile(path);
    m.duration = seconds;
    m.hasVideo = true;
    m.hasAudio = true;
    return m;
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    const QJsonArray messages = body.value("messages").toArray();
    for (const QJsonValue& block : messages.last()["content"].toArray()) {
      if (block["tool_use_id"].toString() != QStringLiteral("look")) continue;
      for (const QJsonValue& part : block["content"].toArray()) {
        if (part["type"].toString() == QStringLiteral("image")) surveyImage = true;
        if (part["type"].toString() == QStringLiteral("text"))
          surveyText += part["text"].toString();
      }
    }
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {
            ModelScript::toolUse("read", "get_transcript", {{"mediaId", uuidText(interview.id)}})};
        break;
      case 1: {
        // Each sentence as a span, last first: [text, start, end].
        QJsonArray spans;
        const QJsonArray sentences = results.value("read").value("sentences").toArray();
        for (qsizetype i = sentences.size() - 1; i >= 0; --i)
          spans.append(QJsonObject{{"mediaId", uuidText(interview.id)},
                                   {"sourceStartSec", sentences[i][1]},
                                   {"sourceEndSec", sentences[i][2]}});
        blocks = {ModelScript::toolUse("cut", "assemble_cut", {{"spans", spans}})};
        break;
      }
      case 2:
        blocks = {ModelScript::toolUse("look", "survey_footage", {{"count", 4}})};
        break;
      default:
        blocks = {ModelScript::text("The three lines are cut back to front.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(AssemblyRun, TranscribesAssemblesThreeSentencesAndSurveysTheCut) {
  interview = spoken("interview", "The tide is out. We walk the sand. Then the rain comes.", 6);
  ProjectState start;
  start.library = {interview};
  store.load(start);

  backend.setHandler(kScribe, [](const StandInBackend::Request&) {
    const QJsonArray words{
        word("The", 0.2, 0.4),  word("tide", 0.5, 0.8),  word("is", 0.9, 1.0),
        word("out.", 1.1, 1.5), word("We", 2.0, 2.2),    word("walk", 2.3, 2.6),
        word("the", 2.7, 2.8),  word("sand.", 2.9, 3.4), word("Then", 4.0, 4.2),
        word("the", 4.3, 4.4),  word("rain", 4.5, 4.8),  word("comes.", 4.9, 5.4)};
    return Reply::json(200, QJsonObject{{"text",
                                         "The tide is out. We walk the sand. Then the "
                                         "rain comes."},
                                        {"words", words}});
  });
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  run("Cut the three lines together, last one first.");

  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_EQ(results.value("read").value("sentences").toArray().size(), 3)
      << QJsonDocument(results.value("read")).toJson().toStdString();
  const QJsonObject cut = results.value("cut");
  ASSERT_EQ(cut.value("ok"), QJsonValue(true)) << QJsonDocument(cut).toJson().toStdString();
  const QJsonArray spans = cut.value("spans").toArray();
  ASSERT_EQ(spans.size(), 3);
  EXPECT_EQ(spans[0]["timelineStart"].toDouble(), 0.0);
  for (int i = 1; i < 3; ++i)
    EXPECT_EQ(spans[i]["timelineStart"].toDouble(), spans[i - 1]["timelineEnd"].toDouble()) << i;

  const ProjectState& cutState = store.state();
  ASSERT_EQ(cutState.clips.size(), 3);
  EXPECT_EQ(cutState.audio.size(), 3);
  for (const VideoClip& c : cutState.clips) {
    EXPECT_EQ(c.track, 0);
    EXPECT_TRUE(c.isMuted);
    EXPECT_TRUE(c.linkID.has_value());
  }
  // The survey saw the timeline it made, as a picture with its tile times.
  EXPECT_TRUE(surveyImage);
  EXPECT_TRUE(surveyText.contains(QStringLiteral("(timeline seconds)")))
      << surveyText.toStdString();

  store.undo();
  EXPECT_TRUE(store.state().clips.isEmpty());
  EXPECT_TRUE(store.state().audio.isEmpty());
  EXPECT_EQ(store.state().library.size(), 1);
}

}  // namespace
