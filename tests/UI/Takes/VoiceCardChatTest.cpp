// The voice take cards in the real chat column after whole agent runs over
// a generated interview: the model narrates a line after it, then reads the
// transcript and fixes a misspoken price ("generate_voiceover", then
// "get_transcript" and "fix_spoken_line"), with the model, the transcriber
// and the sound studio served by the stand-in and every spoken take an MP3
// of a scripted length made by the ffmpeg program. The original dips under
// the sentence, the patch sits on the lane above it, and each reply has its
// card and pills; the card flips original and fixed, and keeps in one undo
// step. The timeline checker looks at every document published. Under Xvfb
// the fix card while playing, the flipped card and the narration card are
// saved in <build>/tests/screenshots/ (voice-fix-card.png,
// voice-fix-card-original.png, voice-narration-card.png and the whole column
// in voice-cards-chat.png; run ui_tests under xvfb-run with
// --gtest_filter=VoiceCardsInChat*).

#include "Agent/Executor/Tools/Generation/VoiceTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/GenerationStandIn.h"
#include "support/ModelRequests.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Takes/TakeCardFrame.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/VoiceSteerRow.h"
#include "UI/Takes/VoiceTakeCard.h"

#include <QDir>
#include <QScreen>
#include <QTest>

namespace {

const QString kScribeRoute = QStringLiteral("/functions/v1/qor-scribe");

QJsonObject spoken(const QString& text, double start, double end) {
  return QJsonObject{
      {"text", text}, {"start", start}, {"end", end}, {"type", "word"}, {"speaker_id", "A"}};
}

QPixmap shot(QWidget* w) {
  const QRect frame(w->mapToGlobal(QPoint(0, 0)), w->size());
  QPixmap p = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (p.isNull() || p.size() != w->size() * w->devicePixelRatio()) p = w->grab();
  return p;
}

class VoiceCardsInChat : public RunFixture {
 protected:
  TestSupport::SandboxHome home;  // the media below may be sent
  QTemporaryDir media;
  GenerationStandIn studio{backend};
  UserDefaults defaults{media.path() + QStringLiteral("/defaults.conf")};
  NotificationHub hub;
  std::unique_ptr<EditorUIState> ui;
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;
  QHash<QString, QJsonObject> results;
  QString clipId;
  int turn = 0;
  bool oneRun = false;  // the narration and the fix asked in one prompt
  QUuid soundID;        // the interview's sound

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    UserDefaults::standard().remove("qor.transcriber");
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
    playback.attach(store);
    ui = std::make_unique<EditorUIState>(defaults, ShortcutPreset::qor);
    ideas = std::make_unique<SuggestionEngine>(store, hub);
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    if (playback.isPlaying()) playback.pause();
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
    if (oneRun) {
      // The narration and the fix in one run, then one reply.
      switch (turn++) {
        case 0:
          blocks = {ModelScript::toolUse(
              "line", "generate_voiceover",
              {{"text", "And that is how the shop began."}, {"atSeconds", 12}})};
          break;
        case 1:
          blocks = {ModelScript::toolUse("words", "get_transcript", {{"clipId", clipId}})};
          break;
        case 2:
          blocks = {ModelScript::toolUse(
              "fix", "fix_spoken_line",
              {{"clipId", clipId}, {"find", "forty dollars"}, {"say", "It costs fifty dollars."}})};
          break;
        default:
          blocks = {ModelScript::text("Added the closing line and fixed the price.")};
      }
      return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
    }
    switch (turn++) {
      case 0:
        blocks = {
            ModelScript::toolUse("line", "generate_voiceover",
                                 {{"text", "And that is how the shop began."}, {"atSeconds", 12}})};
        break;
      case 1:
        blocks = {ModelScript::text("The closing line sits after the interview.")};
        break;
      case 2:
        blocks = {ModelScript::toolUse("words", "get_transcript", {{"clipId", clipId}})};
        break;
      case 3:
        blocks = {ModelScript::toolUse(
            "fix", "fix_spoken_line",
            {{"clipId", clipId}, {"find", "forty dollars"}, {"say", "It costs fifty dollars."}})};
        break;
      default:
        blocks = {ModelScript::text("Fixed the price: the card under this reply plays both.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  // 12 s of interview with its sound and the speaker's cloned voice, the
  // transcriber's words, the two reads of the studio, and the chat column.
  void openInterview() {
    // 12 s of interview: picture and a tone of speech.
    const QString path = QDir(media.path()).filePath("interview.mp4");
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=12", "-f", "lavfi", "-i",
         "sine=frequency=220:sample_rate=48000:duration=12", "-shortest", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
    ProjectState start;
    VideoClip picture;
    picture.name = "interview.mp4";
    picture.sourceURL = QUrl::fromLocalFile(path);
    picture.sourceDuration = 12;
    picture.isMuted = true;
    AudioClip voice;
    voice.name = picture.name;
    voice.sourceURL = picture.sourceURL;
    voice.sourceDuration = 12;
    picture.linkID = voice.linkID = QUuid::createUuid();
    VoiceProfile me;
    me.name = "Sam";
    me.voiceId = "clone-1";
    start.clips = {picture};
    start.audio = {voice};
    start.audioTrackCount = 1;
    start.voiceProfiles = {me};
    store.load(start);
    clipId = uuidText(picture.id);
    soundID = voice.id;

    backend.setHandler(kScribeRoute, [](const StandInBackend::Request&) {
      const QJsonArray words{spoken("Welcome", 1.0, 1.5), spoken("in.", 1.6, 2.0),
                             spoken("It", 2.2, 2.5),      spoken("costs", 2.6, 3.0),
                             spoken("forty", 3.1, 3.6),   spoken("dollars.", 3.7, 4.4),
                             spoken("Come", 5.0, 5.4),    spoken("by.", 5.5, 6.0)};
      return Reply::json(200, QJsonObject{{"text", "Welcome in. It costs forty dollars. Come by."},
                                          {"words", words}});
    });
    studio.enqueue(GenerationStandIn::audio(3));    // the narration
    studio.enqueue(GenerationStandIn::audio(2.3));  // the fix, for a 2.2 s sentence
    options.toolRunner = {};                        // the session's own executor and its real tools
    backend.setHandler(ModelScript::kRoute,
                       [this](const StandInBackend::Request& r) { return modelTurn(r); });

    column = std::make_unique<ChatColumn>(ChatColumn::Services{
        *session, *ui, store, hub, *ideas, stores, [] { return true; }, nullptr});
    column->resize(400, 860);
    column->move(0, 0);
    column->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  }

  VoiceTakeCard* cardOf(int row) const {
    return column->transcript()->voiceCardFor(session->entries().at(row).id);
  }
  int lastReply() const { return int(session->entries().size()) - 1; }
};

TEST_F(VoiceCardsInChat, NarrateThenFixTheLineAndDecideOnTheCard) {
  openInterview();
  ASSERT_FALSE(HasFatalFailure());
  EditFixtures::CheckEveryStep checked(store);
  run("Add a closing line after the interview.");
  const int narrationRow = lastReply();
  ASSERT_EQ(session->entries().at(narrationRow).voiceGroupIDs.size(), 1);
  run("I said forty dollars, it's fifty. Fix it without recutting.");
  EXPECT_EQ(reportedOutcome(), "finished");
  const int fixRow = lastReply();
  ASSERT_NE(fixRow, narrationRow);

  // The fix: the original silenced over "It costs forty dollars." (2.2–4.4),
  // the patch on A2 above it.
  const QJsonObject fixed = results.value("fix");
  ASSERT_EQ(fixed.value("ok"), QJsonValue(true)) << QJsonDocument(fixed).toJson().toStdString();
  EXPECT_EQ(fixed.value("replaced").toString(), "It costs forty dollars.");
  EXPECT_EQ(fixed.value("voice").toString(), "Sam");
  const ProjectState& doc = store.state();
  const AudioClip* original = nullptr;
  const AudioClip* patch = nullptr;
  for (const AudioClip& a : doc.audio) {
    if (a.id == soundID) original = &a;
    if (uuidText(a.id) == fixed.value("patchItemId").toString()) patch = &a;
  }
  ASSERT_TRUE(original && patch);
  ASSERT_TRUE(original->gain.has_value());
  const auto levelAt = [&](double t) {
    double level = -1;
    for (const GainPoint& p : *original->gain)
      if (p.t <= t + 1e-9) level = p.level;
    return level;
  };
  EXPECT_EQ(levelAt(1.0), 1.0);
  EXPECT_EQ(levelAt(3.0), 0.0);
  EXPECT_EQ(levelAt(5.0), 1.0);
  EXPECT_EQ(patch->track, 1);
  EXPECT_NEAR(patch->timelineStart, 2.2, 1e-9);
  EXPECT_TRUE(patch->isProvisional);

  // Both cards under their replies, with their pills.
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return cardOf(narrationRow) && cardOf(fixRow) && cardOf(fixRow)->isVisible() &&
           cardOf(fixRow)->graphicsEffect() == nullptr;
  }));
  VoiceTakeCard* fixCard = cardOf(fixRow);
  VoiceTakeCard* narrationCard = cardOf(narrationRow);
  EXPECT_EQ(fixCard->parentWidget(), column->transcript()->list()->viewport());
  EXPECT_TRUE(fixCard->detailsLine()->text().startsWith("fixing 0:02\u20130:04"));
  EXPECT_TRUE(narrationCard->detailsLine()->text().startsWith("narration \u00B7 Sam"));
  VoiceSteerRow* pills = column->transcript()->voiceSteerFor(session->entries().at(fixRow).id);
  ASSERT_TRUE(pills);
  EXPECT_EQ(pills->shownPills().value(0).id, "voice:another:" + fixCard->groupID());
  EXPECT_GT(pills->y(), fixCard->y() + fixCard->frameRect().bottom());

  // Play the fix from 1.5 s before it.
  QTest::mouseClick(fixCard->playButton(), Qt::LeftButton, {},
                    fixCard->playButton()->rect().center());
  ASSERT_TRUE(playback.isPlaying());
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return fixCard->playButton()->isPlaying() && fixCard->scrubber()->played() > 0.05; }));
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  QTest::qWait(200);
  ASSERT_TRUE(shot(column.get()).save(folder + "/voice-cards-chat.png"));
  ASSERT_TRUE(shot(fixCard).save(folder + "/voice-fix-card.png"));
  playback.pause();

  // Flip to the original and back, without an undo step.
  const qsizetype steps = store.undoStack().size();
  const QString id = fixCard->groupID();
  QTest::mouseClick(fixCard->originalSegment(), Qt::LeftButton, {},
                    fixCard->originalSegment()->rect().center());
  ASSERT_TRUE(stores.voice().groups[id].showingOriginal);
  QTest::qWait(250);
  ASSERT_TRUE(shot(fixCard).save(folder + "/voice-fix-card-original.png"));
  ASSERT_TRUE(shot(narrationCard).save(folder + "/voice-narration-card.png"));
  QTest::mouseClick(fixCard->fixedSegment(), Qt::LeftButton, {},
                    fixCard->fixedSegment()->rect().center());
  EXPECT_FALSE(stores.voice().groups[id].showingOriginal);
  EXPECT_EQ(store.undoStack().size(), steps);

  // Keep: one undo step; the pills go.
  QTest::mouseClick(fixCard->keepButton(), Qt::LeftButton, {},
                    fixCard->keepButton()->rect().center());
  EXPECT_TRUE(stores.voice().groups[id].isKept);
  EXPECT_EQ(store.undoStack().size(), steps + 1);
  EXPECT_TRUE(pills->isHidden());
  for (const AudioClip& a : store.state().audio)
    if (uuidText(a.id) == fixed.value("patchItemId").toString()) EXPECT_FALSE(a.isProvisional);
  EXPECT_GE(checked.steps(), 4);
}

// One run that narrates a line and fixes another: the reply carries both
// groups, and each has its card and pills, the fix's under the narration's.
TEST_F(VoiceCardsInChat, EveryVoiceGroupOfOneRunGetsItsCardUnderTheReply) {
  oneRun = true;
  openInterview();
  ASSERT_FALSE(HasFatalFailure());
  run("Add a closing line after the interview, and I said forty dollars: it's fifty.");
  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_EQ(results.value("line").value("ok"), QJsonValue(true));
  ASSERT_EQ(results.value("fix").value("ok"), QJsonValue(true));
  const int reply = lastReply();
  const AgentChatEntry entry = session->entries().at(reply);
  ASSERT_EQ(entry.voiceGroupIDs.size(), 2);
  EXPECT_EQ(stores.voice().groups.value(entry.voiceGroupIDs[0]).kind, VoiceTakes::Kind::narration);
  EXPECT_EQ(stores.voice().groups.value(entry.voiceGroupIDs[1]).kind, VoiceTakes::Kind::patch);

  ChatTranscript* transcript = column->transcript();
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const QList<VoiceTakeCard*> cards = transcript->voiceCardsFor(entry.id);
    return cards.size() == 2 && cards[0]->isVisible() && cards[1]->isVisible() &&
           cards[1]->graphicsEffect() == nullptr;
  }));
  const QList<VoiceTakeCard*> cards = transcript->voiceCardsFor(entry.id);
  const QList<VoiceSteerRow*> pills = transcript->voiceSteersFor(entry.id);
  ASSERT_EQ(pills.size(), 2);
  EXPECT_EQ(cards[0]->groupID(), entry.voiceGroupIDs[0]);
  EXPECT_EQ(cards[1]->groupID(), entry.voiceGroupIDs[1]);
  EXPECT_TRUE(cards[0]->detailsLine()->text().startsWith("narration \u00B7 Sam"));
  EXPECT_TRUE(cards[1]->detailsLine()->text().startsWith("fixing 0:02\u20130:04"));
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(pills[i]->shownPills().value(0).id, "voice:another:" + cards[i]->groupID());
  // One under the other: the fix's card below the narration's pills, and
  // the reply's row keeps room for both.
  EXPECT_GT(pills[0]->y(), cards[0]->y() + cards[0]->frameRect().bottom());
  EXPECT_GT(cards[1]->y() + TakeCardFrame::kShadowRoom.top(), pills[0]->geometry().bottom());
  EXPECT_GT(pills[1]->y(), cards[1]->y());
  QListView* list = transcript->list();
  const QRect row = list->visualRect(list->model()->index(reply, 0));
  EXPECT_GE(row.bottom() + 1, pills[1]->geometry().bottom());

  // Each card drives its own group.
  QTest::mouseClick(cards[1]->originalSegment(), Qt::LeftButton, {},
                    cards[1]->originalSegment()->rect().center());
  EXPECT_TRUE(stores.voice().groups[entry.voiceGroupIDs[1]].showingOriginal);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  QTest::qWait(200);
  ASSERT_TRUE(shot(column.get()).save(folder + "/voice-cards-one-reply.png"));
}

}  // namespace
