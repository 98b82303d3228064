// A whole agent run over talking footage: the model ducks a music bed under
// an interview (whose transcript the stand-in's speech route serves), then
// cuts inside a word; the cut lands in the pause after it. The timeline
// checker looks at the document after every step.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Speech/SpeechGuard.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/UserDefaults.h"
#include "support/ModelRequests.h"

#include <QDir>

namespace {

const QString kScribe = QStringLiteral("/functions/v1/qor-scribe");

QJsonObject said(const QString& text, double start, double end, const QString& speaker) {
  return QJsonObject{
      {"text", text}, {"start", start}, {"end", end}, {"type", "word"}, {"speaker_id", speaker}};
}

class SpeechRun : public RunFixture {
 protected:
  QTemporaryDir media;
  AudioClip bed;
  QHash<QString, QJsonObject> results;
  QList<QJsonObject> checks;  // the checker's report at every model turn
  int turn = 0;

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

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    checks.append(TimelineLint::report(store.state()));
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse("duck", "duck_audio", {{"clipId", uuidText(bed.id)}})};
        break;
      case 1:
        // Inside "shipped" (2.0–3.0 s), 0.1 s before its end.
        blocks = {ModelScript::toolUse("cut", "split_clip", {{"atSeconds", 2.9}})};
        break;
      default:
        blocks = {ModelScript::text("Ducked the music under the talk and cut after \"shipped\".")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(SpeechRun, DucksUnderServedWordsAndCutsInThePause) {
  // 8 s of talk-like tone, silent from 3.2 s to 3.6 s, and a music bed.
  const QString talk = QDir(media.path()).filePath("interview.m4a");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=8", "-af",
       "volume=0:enable='between(t,3.2,3.6)'", "-c:a", "aac", "-b:a", "64k", talk}));
  const QString music = QDir(media.path()).filePath("music.m4a");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                      "sine=frequency=660:sample_rate=48000:duration=8", "-c:a",
                                      "aac", music}));

  ProjectState start;
  VideoClip interview;
  interview.name = "interview";
  interview.sourceURL = QUrl::fromLocalFile(talk);
  interview.sourceDuration = 8;
  bed.name = "music: bed";
  bed.sourceURL = QUrl::fromLocalFile(music);
  bed.sourceDuration = 8;
  start.clips = {interview};
  start.audio = {bed};
  store.load(start);

  backend.setHandler(kScribe, [](const StandInBackend::Request&) {
    const QJsonArray words{said("So", 1.0, 1.4, "A"), said("we", 1.5, 1.9, "A"),
                           said("shipped", 2.0, 3.0, "A"), said("it", 3.8, 4.2, "B"),
                           said("today.", 4.3, 5.0, "B")};
    return Reply::json(200, QJsonObject{{"text", "So we shipped it today."}, {"words", words}});
  });
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  run("Duck the music under the interview, then cut right after \"shipped\".");

  EXPECT_EQ(reportedOutcome(), "finished");
  EXPECT_EQ(backend.requests(kScribe).size(), 1) << "the cut read the cached transcript";
  ASSERT_TRUE(Transcription::cached(interview.sourceURL));

  // The bed dips to 0.3 over the served speech (two spans: 1.0–3.0 and
  // 3.8–5.0, the 0.8 s pause being longer than the merge gap).
  const QJsonObject duck = results.value("duck");
  ASSERT_EQ(duck.value("ok"), QJsonValue(true)) << QJsonDocument(duck).toJson().toStdString();
  EXPECT_EQ(duck.value("spansDucked").toInt(), 2);
  const AudioClip ducked = store.state().audio.at(0);
  ASSERT_TRUE(ducked.gain && !ducked.gain->isEmpty());
  const auto levelAt = [&](double t) {
    for (const GainPoint& p : *ducked.gain)
      if (std::abs(p.t - t) < 1e-6) return p.level;
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(levelAt(1.0), 0.3);
  EXPECT_DOUBLE_EQ(levelAt(3.0), 0.3);
  EXPECT_DOUBLE_EQ(levelAt(3.8), 0.3);
  EXPECT_DOUBLE_EQ(levelAt(0.75), 1.0);

  // The cut moved out of "shipped" into the pause, onto its quiet part.
  const QJsonObject cut = results.value("cut");
  ASSERT_EQ(cut.value("ok"), QJsonValue(true)) << QJsonDocument(cut).toJson().toStdString();
  const double landed = cut.value("snappedToSpeechGapAt").toDouble();
  EXPECT_GE(landed, 3.2);
  EXPECT_LE(landed, 3.6);
  EXPECT_EQ(cut.value("note").toString(),
            "Cut moved " + ToolOutput::decimalText(ToolOutput::r3(landed - 2.9)) +
                "s to the gap between words so speech isn't clipped.");
  ASSERT_EQ(store.state().clips.size(), 2);
  EXPECT_NEAR(store.state().clips.at(1).timelineStart, landed, 1e-9);

  // The checker after every step, and at the end: no cut inside a word.
  checks.append(TimelineLint::report(store.state()));
  ASSERT_EQ(checks.size(), 4);
  for (const QJsonObject& report : checks)
    EXPECT_EQ(report.value("ok"), QJsonValue(true)) << QJsonDocument(report).toJson().toStdString();
  EXPECT_EQ(SpeechGuard::isMidWord(2.9, interview.sourceURL), true);
  EXPECT_EQ(SpeechGuard::isMidWord(landed, interview.sourceURL), false);
}

}  // namespace
