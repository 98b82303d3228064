// Voice cleaning from end to end: a whole agent run (the model and the sound
// studio served by the stand-in) calls "isolate_voice_on_clip" on a noisy
// spoken line, the reply carries the enhancement group, and its card stands
// under the reply, where real clicks choose a strength and keep it as one
// undo step. A second run, with a voice profile in the project and "studio"
// true, swaps the studio version in. Under Xvfb the card is saved in
// <build>/tests/screenshots/ (enhance-take-card.png, and the column in
// enhance-take-card-chat.png; scripts/screenshot-enhancecard.sh).

#include "Agent/Run/RunFixture.h"
#include "Design/QorButton.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Generation/AudioExcerpt.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/GenerationStandIn.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Takes/EnhanceTakeCard.h"
#include "UI/Takes/TakeText.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>

namespace {

class EnhanceCardInChat : public RunFixture {
 protected:
  TestSupport::SandboxHome home;  // the media below may be sent
  QTemporaryDir media;
  GenerationStandIn studio{backend};
  UserDefaults defaults{media.path() + QStringLiteral("/defaults.conf")};
  NotificationHub hub;
  std::unique_ptr<EditorUIState> ui;
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;
  QJsonObject call;  // the tool input the model sends on its first turn
  int turn = 0;
  AudioClip line;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    HostedRoutes::install(QorProxy::hostedPort());
    AudioExcerpt::seams().folder = media.filePath("excerpts");
    QDir().mkpath(AudioExcerpt::seams().folder);
    stores.enhance().setStore(&store);
    playback.attach(store);
    ui = std::make_unique<EditorUIState>(defaults, ShortcutPreset::qor);
    ideas = std::make_unique<SuggestionEngine>(store, hub);
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    if (playback.isPlaying()) playback.pause();
    AudioExcerpt::seams() = {};
    HostedRoutes::install({});
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    RunFixture::TearDown();
  }

  // A spoken line (espeak-ng) under street noise, 48 kHz WAV.
  QString noisyLine() {
    const QString voice = media.filePath("line-dry.wav");
    const QString noisy = media.filePath("line.wav");
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"),
                {"-w", voice, "Welcome back. Today we walk the old harbour."});
    if (!speak.waitForFinished(60000) || speak.exitCode() != 0) return {};
    if (!TestSupport::runFfmpeg(
            {"-i", voice, "-f", "lavfi", "-i", "anoisesrc=color=brown:amplitude=0.15:duration=10",
             "-filter_complex", "[0:a]aresample=48000[v];[v][1:a]amix=inputs=2:duration=first",
             "-ar", "48000", noisy}))
      return {};
    return noisy;
  }

  void load(const QString& path, QList<VoiceProfile> profiles = {}) {
    ProjectState start;
    line = AudioClip{};
    line.id = QUuid::createUuid();
    line.name = QStringLiteral("harbour line");
    line.sourceURL = QUrl::fromLocalFile(path);
    line.sourceDuration = 2.5;
    line.timelineStart = 1;
    start.audio = {line};
    start.audioTrackCount = 1;
    start.voiceProfiles = profiles;
    store.load(start);
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    QList<QJsonObject> blocks;
    if (turn++ % 2 == 0)
      blocks = {ModelScript::toolUse("clean", "isolate_voice_on_clip", call)};
    else
      blocks = {ModelScript::text("The street noise is gone; the card lets you soften it.")};
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  void openColumn() {
    options.toolRunner = {};  // the session's own executor and its real tools
    backend.setHandler(ModelScript::kRoute,
                       [this](const StandInBackend::Request& r) { return modelTurn(r); });
    column = std::make_unique<ChatColumn>(ChatColumn::Services{
        *session, *ui, store, hub, *ideas, stores, [] { return true; }, nullptr});
    column->resize(380, 760);
    column->move(0, 0);
    column->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  }

  EnhanceTakeCard* card() const {
    const QList<AgentChatEntry>& entries = session->entries();
    return entries.isEmpty() ? nullptr : column->transcript()->enhanceCardFor(entries.last().id);
  }
  QAbstractButton* option(EnhanceTakeCard* c, const QString& label) const {
    for (QAbstractButton* b : c->optionButtons())
      if (b->text() == label) return b;
    return nullptr;
  }
};

QPixmap shootCard(QWidget* w) {
  const QRect frame(w->mapToGlobal(QPoint(0, 0)), w->size());
  QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio()) shot = w->grab();
  return shot;
}

TEST_F(EnhanceCardInChat, CleansTheLineAndKeepsTheChosenStrength) {
  const QString path = noisyLine();
  ASSERT_FALSE(path.isEmpty()) << "needs espeak-ng and ffmpeg";
  load(path);
  studio.answerAudio(2.5);
  call = {{"clipId", line.id.toString(QUuid::WithoutBraces).toUpper()}};
  openColumn();

  run("The street is too loud under my line, clean it up.");
  EXPECT_EQ(reportedOutcome(), "finished");
  const AgentChatEntry reply = session->entries().last();
  ASSERT_TRUE(reply.enhanceGroupID.has_value());
  const QString id = *reply.enhanceGroupID;
  ASSERT_TRUE(stores.enhance().groups.contains(id));
  const EnhanceTakes::Group opened = stores.enhance().groups.value(id);
  EXPECT_EQ(store.state().audio.at(0).sourceURL.toLocalFile(), opened.isolatedPath);
  EXPECT_EQ(store.undoStack().size(), 1);

  ASSERT_TRUE(TestSupport::waitUntil([&] { return card() && card()->isVisible(); }));
  EnhanceTakeCard* c = card();
  EXPECT_EQ(c->parentWidget(), column->transcript()->list()->viewport());
  EXPECT_EQ(c->metaLine()->text(), QStringLiteral("harbour line \u00b7 noise stripped"));

  // Softened to "Natural" (a blend rendered), then back to "Clean" and kept.
  QTest::mouseClick(option(c, "Natural"), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return !stores.enhance().groups.value(id).isWorking &&
           store.state().audio.at(0).sourceURL.toLocalFile().endsWith("-mix65.m4a");
  }));
  QTest::qWait(250);  // the card settles before it is shot
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  ASSERT_TRUE(shootCard(column.get()).save(folder + "/enhance-take-card-chat.png"));
  ASSERT_TRUE(shootCard(c).save(folder + "/enhance-take-card.png"));

  QTest::mouseClick(option(c, "Clean"), Qt::LeftButton);
  EXPECT_EQ(store.state().audio.at(0).sourceURL.toLocalFile(), opened.isolatedPath);
  QTest::mouseClick(c->keepButton(), Qt::LeftButton, {}, c->keepButton()->rect().center());
  EXPECT_TRUE(stores.enhance().groups.value(id).isKept);
  EXPECT_EQ(store.undoStack().size(), 2);  // the swap, then the keep
  EXPECT_EQ(store.state().audio.at(0).sourceURL.toLocalFile(), opened.isolatedPath);
  EXPECT_EQ(store.state().audio.at(0).sourceStart, 0);
  EXPECT_EQ(store.state().audio.at(0).timelineStart, 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return c->keptRow()->isVisible(); }));
}

TEST_F(EnhanceCardInChat, TheStudioTierSwapsTheStudioVersionIn) {
  const QString path = noisyLine();
  ASSERT_FALSE(path.isEmpty()) << "needs espeak-ng and ffmpeg";
  VoiceProfile mine;
  mine.id = QUuid::createUuid();
  mine.name = QStringLiteral("Mine");
  mine.voiceId = QStringLiteral("voice-mine");
  load(path, {mine});
  studio.answerAudio(2.5);
  call = {{"clipId", line.id.toString(QUuid::WithoutBraces).toUpper()}, {"studio", true}};
  openColumn();

  run("Make my voice sound like a studio mic.");
  EXPECT_EQ(reportedOutcome(), "finished");
  const AgentChatEntry reply = session->entries().last();
  ASSERT_TRUE(reply.enhanceGroupID.has_value());
  const QString id = *reply.enhanceGroupID;
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return stores.enhance().groups.value(id).studioPath.has_value(); }));
  const EnhanceTakes::Group g = stores.enhance().groups.value(id);
  EXPECT_EQ(g.strength, 2.0);
  EXPECT_EQ(store.state().audio.at(0).sourceURL.toLocalFile(), *g.studioPath);
  bool voiced = false;
  for (const auto& r : studio.requests())
    voiced = voiced || (GenerationStandIn::action(r) == "restudio" &&
                        GenerationStandIn::formParts(r).value("voiceId") == "voice-mine");
  EXPECT_TRUE(voiced);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card() && card()->isVisible(); }));
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return card()->metaLine()->text() == QStringLiteral("harbour line \u00b7 studio re-render");
  }));
}

}  // namespace
