// A whole agent run that scores an interview: the model reads the beat grid
// of a 120 BPM click in the library, asks where the playhead is, lays a bed
// there and lands a hit at 5 s, all through the session's own executor with
// the model and the sound studio served by the stand-in. The timeline
// checker looks at every document the run and the undos publish.

#include "Agent/Account/QorProxy.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Takes/TakeStores.h"
#include "support/GenerationStandIn.h"
#include "support/ModelRequests.h"

#include <QDir>

namespace {

class MusicRun : public RunFixture {
 protected:
  QTemporaryDir media;
  GenerationStandIn studio{backend};
  MediaAsset interview;
  MediaAsset click;
  QHash<QString, QJsonObject> results;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    HostedRoutes::install(QorProxy::hostedPort());
  }
  void TearDown() override {
    HostedRoutes::install({});
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    RunFixture::TearDown();
  }

  MediaAsset file(const QString& name, const QStringList& ffmpegArgs, double seconds,
                  bool picture) {
    const QString path = QDir(media.path()).filePath(name);
    EXPECT_TRUE(TestSupport::runFfmpeg(ffmpegArgs + QStringList{path}));
    MediaAsset m;
    m.name = name;
    m.url = QUrl::fromLocalFile(path);
    m.duration = seconds;
    m.hasVideo = picture;
    m.hasAudio = true;
    return m;
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse("beat", "analyze_audio", {{"mediaId", uuidText(click.id)}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse("where", "get_project_state", {})};
        break;
      case 2:
        blocks = {ModelScript::toolUse(
            "bed", "generate_music",
            {{"prompt",
              "Warm 1970s soul bed, 84 BPM, Rhodes and brushed drums, leaves room for "
              "speech, no vocals"},
             {"lengthSeconds", 6},
             {"atSeconds", results.value("where").value("playheadSeconds")}})};
        break;
      case 3:
        blocks = {ModelScript::toolUse(
            "hit", "generate_sfx",
            {{"text", "A soft felt mallet on a low tom in a small dry room, one hit"},
             {"atSeconds", 5}})};
        break;
      default:
        blocks = {ModelScript::text("A bed is under the interview and a hit lands at 5 s.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(MusicRun, ReadsTheBeatScoresTheInterviewAndUndoesStepByStep) {
  interview = file("interview.mp4",
                   {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi", "-i",
                    "sine=frequency=220", "-t", "8", "-c:v", "libx264", "-preset", "ultrafast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac"},
                   8, true);
  // A 15 ms 1 kHz click on every beat at 120 BPM.
  click = file("click.wav",
               {"-f", "lavfi", "-i",
                "aevalsrc=exprs='0.8*sin(2*PI*1000*t)*lt(mod(t\\,0.5)\\,0.015)':s=44100:d=30"},
               30, false);
  ProjectState start;
  start.library = {interview, click};
  VideoClip picture;
  picture.name = interview.name;
  picture.sourceURL = interview.url;
  picture.sourceDuration = 8;
  picture.isMuted = true;
  AudioClip voice;
  voice.name = interview.name;
  voice.sourceURL = interview.url;
  voice.sourceDuration = 8;
  picture.linkID = voice.linkID = QUuid::createUuid();
  start.clips = {picture};
  start.audio = {voice};
  start.audioTrackCount = 1;
  store.load(start);
  stores.music().groups.clear();
  playback.seek(3);

  // A bed of 18 s (6 s and its handles), then a 1.5 s hit.
  studio.enqueue(GenerationStandIn::audio(18));
  studio.enqueue(GenerationStandIn::audio(1.5));
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  {
    EditFixtures::CheckEveryStep checked(store);
    run("Score this: a bed under the interview from here, and a soft hit at 5 s.");
    EXPECT_EQ(reportedOutcome(), "finished");

    const QJsonObject beat = results.value("beat");
    EXPECT_NEAR(beat.value("bpm").toDouble(), 120, 0.1)
        << QJsonDocument(beat).toJson().toStdString();
    const ProjectState& scored = store.state();
    ASSERT_EQ(scored.library.size(), 4);
    EXPECT_NEAR(*scored.library[1].bpm, 120, 0.1);
    EXPECT_EQ(scored.library[1].firstDownbeatSec, beat.value("firstDownbeatSec").toDouble());

    // The bed at the playhead on the lane above the interview's sound, an
    // audition; the hit whole at 5 s on the next open lane, at its level.
    const QJsonObject bed = results.value("bed");
    const QJsonObject hit = results.value("hit");
    ASSERT_TRUE(bed.contains("audioItemId")) << QJsonDocument(bed).toJson().toStdString();
    ASSERT_TRUE(hit.contains("audioItemId")) << QJsonDocument(hit).toJson().toStdString();
    ASSERT_EQ(scored.audio.size(), 3);
    const AudioClip& music = scored.audio[1];
    EXPECT_EQ(uuidText(music.id), bed.value("audioItemId").toString());
    EXPECT_EQ(music.track, 1);
    EXPECT_EQ(music.timelineStart, 3);
    EXPECT_EQ(bed.value("timelineStart").toDouble(), 3);
    EXPECT_EQ(music.sourceStart, 0);
    EXPECT_EQ(music.sourceDuration, 6);
    EXPECT_EQ(music.volume, 0.35);
    EXPECT_TRUE(music.isProvisional);
    const AudioClip& effect = scored.audio[2];
    EXPECT_EQ(uuidText(effect.id), hit.value("audioItemId").toString());
    EXPECT_EQ(effect.track, 2);  // A1 holds the interview, A2 the bed over 5 s
    EXPECT_EQ(effect.timelineStart, 5);
    EXPECT_EQ(effect.volume, 0.9);
    EXPECT_FALSE(effect.isProvisional);
    EXPECT_NEAR(effect.sourceDuration, hit.value("durationSeconds").toDouble(), 1e-9);

    // The trail says what became of the bed, never what had not happened.
    QStringList trail;
    for (const AgentChatEntry& e : session->entries()) trail += e.toolChips;
    const qsizetype arrived = trail.indexOf("Music arrived");
    ASSERT_GE(arrived, 0) << trail.join(" | ").toStdString();
    EXPECT_GT(trail.indexOf("Bed placed on A2 at 3.0s"), arrived)
        << trail.join(" | ").toStdString();
    EXPECT_FALSE(trail.join("|").contains("placing"));

    // The reply carries the bed's take group, which holds the bed's clip.
    const AgentChatEntry& reply = session->entries().last();
    ASSERT_TRUE(reply.takeGroupID.has_value());
    ASSERT_TRUE(stores.music().groups.contains(*reply.takeGroupID));
    EXPECT_EQ(stores.music().groups[*reply.takeGroupID].clipID, music.id);

    // One step for the tempo, then an import and a placement each.
    ASSERT_EQ(store.undoStack().size(), 5);
    const qsizetype audioAfter[] = {2, 2, 1, 1, 1};
    const qsizetype libraryAfter[] = {4, 3, 3, 2, 2};
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      store.undo();
      EXPECT_EQ(store.state().audio.size(), audioAfter[i]);
      EXPECT_EQ(store.state().library.size(), libraryAfter[i]);
    }
    EXPECT_EQ(store.state(), start);
    EXPECT_GE(checked.steps(), 10);  // five edits and five undos, each checked
  }
  stores.music().groups.clear();
}

}  // namespace
