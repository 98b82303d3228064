// A whole agent run that narrates an edit: the model asks for a line to fill
// a 5 s window after the interview, the first read runs long and is read
// again faster, and the line lands as an audition on a free lane; then an
// outside agent asks the card for another take and keeps the line. All
// through the session's own executor, with the model and the sound studio
// served by the stand-in. The timeline checker looks at every document the
// run, the take store and the undos publish.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/Tools/Generation/VoiceTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/MCP/MCPBridge.h"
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

class VoiceRun : public RunFixture {
 protected:
  QTemporaryDir media;
  GenerationStandIn studio{backend};
  QHash<QString, QJsonObject> results;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    HostedRoutes::install(QorProxy::hostedPort());
    // The session's executor chooses from the project's voices and one
    // stock narrator.
    auto voices = std::make_shared<VoiceTools::Seams>();
    voices->sources = [](const ProjectState& s) {
      return VoiceTools::VoiceSources{.profiles = s.voiceProfiles,
                                      .stock = {{"standin-narrator", "Nora", "warm"}}};
    };
    auto services = std::make_shared<ToolServices>(*ToolServices::defaults());
    services->voiceTools = std::move(voices);
    session->executor().services = std::move(services);
    stores.voice().setStore(&store);
  }
  void TearDown() override {
    HostedRoutes::install({});
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    RunFixture::TearDown();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse(
            "line", "generate_voiceover",
            {{"text", "Three weeks later, the lab was empty, and the notebooks were gone."},
             {"fitSeconds", 5},
             {"atSeconds", 8}})};
        break;
      default:
        blocks = {ModelScript::text("The closing line is on the card under this reply.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(VoiceRun, NarratesAWindowPaceFittedThenTheCardTakesAnotherAndKeeps) {
  // The interview on V1 with its sound on A1 (0...10 s), and a room tone
  // on A2 from 6 s.
  ProjectState start;
  VideoClip picture;
  picture.name = "interview.mov";
  picture.sourceURL = QUrl::fromLocalFile(media.filePath("interview.mov"));
  picture.sourceDuration = 10;
  picture.isMuted = true;
  AudioClip voice;
  voice.name = picture.name;
  voice.sourceURL = picture.sourceURL;
  voice.sourceDuration = 10;
  picture.linkID = voice.linkID = QUuid::createUuid();
  AudioClip room;
  room.name = "room.wav";
  room.sourceURL = QUrl::fromLocalFile(media.filePath("room.wav"));
  room.sourceDuration = 20;
  room.timelineStart = 6;
  room.track = 1;
  start.clips = {picture};
  start.audio = {voice, room};
  start.audioTrackCount = 2;
  store.load(start);

  // A first read of 7 s, the fitted one of 5.2 s, then the card's take.
  studio.enqueue(GenerationStandIn::audio(7));
  studio.enqueue(GenerationStandIn::audio(5.2));
  studio.enqueue(GenerationStandIn::audio(4.8));
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  EditFixtures::CheckEveryStep checked(store);
  run("Write a closing line for the 5 seconds after the interview and narrate it.");
  EXPECT_EQ(reportedOutcome(), "finished");

  // Two reads, the second sped up to the cap.
  QList<QJsonObject> reads;
  for (const StandInBackend::Request& r : studio.requests()) reads.append(r.json());
  ASSERT_EQ(reads.size(), 2);
  EXPECT_FALSE(reads[0].contains("speed"));
  EXPECT_EQ(reads[1].value("speed").toDouble(), 1.2);
  EXPECT_EQ(reads[1].value("voiceId").toString(), "standin-narrator");

  const QJsonObject line = results.value("line");
  ASSERT_TRUE(line.contains("audioItemId")) << QJsonDocument(line).toJson().toStdString();
  EXPECT_NEAR(line.value("durationSeconds").toDouble(), 5.2, 0.1);
  EXPECT_FALSE(line.contains("fitNote"));  // 5.2 s is within the window's tolerance
  EXPECT_EQ(line.value("voice").toString(), "Nora");
  EXPECT_EQ(line.value("timelineStart").toDouble(), 8);

  // The line on A3: A1 holds the interview, A2 the room tone over 8 s.
  const ProjectState& narrated = store.state();
  ASSERT_EQ(narrated.audio.size(), 3);
  const AudioClip& placed = narrated.audio[2];
  EXPECT_EQ(uuidText(placed.id), line.value("audioItemId").toString());
  EXPECT_EQ(placed.track, 2);
  EXPECT_EQ(placed.timelineStart, 8);
  EXPECT_EQ(placed.volume, 1.0);
  EXPECT_TRUE(placed.isProvisional);

  // The reply carries the narration group, which holds the line's clip.
  const AgentChatEntry& reply = session->entries().last();
  ASSERT_EQ(reply.voiceGroupIDs.size(), 1);
  const QString id = reply.voiceGroupIDs.first();
  VoiceTakes& takes = stores.voice();
  ASSERT_TRUE(takes.groups.contains(id));
  EXPECT_EQ(takes.groups[id].clipID, placed.id);
  EXPECT_EQ(takes.groups[id].speed, 1.2);
  EXPECT_EQ(takes.groups[id].items.value(0).variant, 1);  // the fitted read
  const QUuid clipID = placed.id;
  const qsizetype importAndPlace = store.undoStack().size();

  // The card's "another": a third read (not the fitted one again), current
  // on the clip.
  EXPECT_TRUE(
      MCPBridge::takeAction(&stores, {{"groupId", id}, {"action", "another"}})["ok"].toBool());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !takes.groups[id].isGenerating; }, 60000));
  ASSERT_EQ(takes.groups[id].items.size(), 2);
  EXPECT_EQ(studio.requests().size(), 3);
  EXPECT_EQ(studio.requests()[2].json().value("speed").toDouble(), 1.2);
  EXPECT_EQ(takes.groups[id].items[1].variant, 2);
  const AudioClip* current = nullptr;
  for (const AudioClip& a : store.state().audio)
    if (a.id == clipID) current = &a;
  ASSERT_TRUE(current);
  EXPECT_EQ(current->sourceURL, QUrl::fromLocalFile(takes.groups[id].items[1].path));
  EXPECT_NEAR(current->sourceDuration, 4.8, 0.1);
  EXPECT_EQ(store.undoStack().size(), importAndPlace);

  // Keep is one undo step; undoing it makes the line provisional again.
  EXPECT_TRUE(MCPBridge::takeAction(&stores, {{"groupId", id}, {"action", "keep"}})["ok"].toBool());
  EXPECT_TRUE(takes.groups[id].isKept);
  EXPECT_FALSE(store.state().audio[2].isProvisional);
  ASSERT_EQ(store.undoStack().size(), importAndPlace + 1);
  store.undo();
  EXPECT_TRUE(store.state().audio[2].isProvisional);
  store.undo();  // the placement
  EXPECT_EQ(store.state().audio.size(), 2);
  EXPECT_GE(checked.steps(), 5);
}

}  // namespace
