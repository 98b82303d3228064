// The music card in the real chat column after a whole agent run: the
// model asks for a bed through the session's own executor (the model and
// the sound studio served by the stand-in), the reply carries the bed's
// take group, and the card stands under the reply, moves with the rows,
// and plays and flips takes from there. Under Xvfb the card with two takes
// while playing is saved in <build>/tests/screenshots/ (music-take-card.png,
// and the whole column in music-take-card-chat.png;
// scripts/screenshot-takecards.sh).

#include "Agent/Run/RunFixture.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/GenerationStandIn.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Takes/MusicTakeCard.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/TakeText.h"

#include <QDir>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {

class MusicCardInChat : public RunFixture {
 protected:
  QTemporaryDir media;
  GenerationStandIn studio{backend};
  UserDefaults defaults{media.path() + QStringLiteral("/defaults.conf")};
  NotificationHub hub;
  std::unique_ptr<EditorUIState> ui;
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    QDir(AudioGen::soundsDirectory()).removeRecursively();
    HostedRoutes::install(QorProxy::hostedPort());
    stores.music().setStore(&store);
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
    QList<QJsonObject> blocks;
    if (turn++ == 0)
      blocks = {ModelScript::toolUse(
          "bed", "generate_music",
          {{"prompt", "Warm 1970s soul bed, Rhodes and brushed drums, no vocals"},
           {"lengthSeconds", 12},
           {"atSeconds", 2}})};
    else
      blocks = {ModelScript::text("A warm soul bed runs under the interview from 0:02.")};
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  MusicTakeCard* card() const {
    const QList<AgentChatEntry>& entries = session->entries();
    return entries.isEmpty() ? nullptr : column->transcript()->cardFor(entries.last().id);
  }
};

QPixmap shoot(QWidget* w) {
  const QRect frame(w->mapToGlobal(QPoint(0, 0)), w->size());
  QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio()) shot = w->grab();
  return shot;
}

TEST_F(MusicCardInChat, StandsUnderTheReplyPlaysAndFlipsTakes) {
  const QString path = QDir(media.path()).filePath("interview.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-t",
                                      "20", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                      "yuv420p", path}));
  ProjectState start;
  VideoClip picture;
  picture.name = "interview.mp4";
  picture.sourceURL = QUrl::fromLocalFile(path);
  picture.sourceDuration = 20;
  start.clips = {picture};
  start.audioTrackCount = 1;
  store.load(start);

  studio.enqueue(GenerationStandIn::audio(36));
  studio.enqueue(GenerationStandIn::audio(30));
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  column = std::make_unique<ChatColumn>(ChatColumn::Services{*session, *ui, store, hub, *ideas,
                                                             stores, [] { return true; }, nullptr});
  column->resize(380, 760);
  column->move(0, 0);
  column->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));

  run("Put a warm soul bed under the interview from 2 s.");
  EXPECT_EQ(reportedOutcome(), "finished");
  const AgentChatEntry reply = session->entries().last();
  ASSERT_TRUE(reply.takeGroupID.has_value());
  const QString id = *reply.takeGroupID;
  ASSERT_TRUE(stores.music().groups.contains(id));

  // The card of the reply's group, in the list's viewport, under the reply.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card() && card()->isVisible(); }));
  MusicTakeCard* c = card();
  EXPECT_EQ(c->groupID(), id);
  QListView* list = column->transcript()->list();
  EXPECT_EQ(c->parentWidget(), list->viewport());
  const int row = int(session->entries().size()) - 1;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const QRect rowRect = list->visualRect(list->model()->index(row, 0));
    const QRectF frame = c->frameRect().translated(c->pos());
    return c->graphicsEffect() == nullptr && rowRect.contains(frame.topLeft().toPoint()) &&
           frame.bottom() <= rowRect.bottom() + 1 && frame.top() > rowRect.top() + 20;
  })) << "the row keeps room for the card under the reply's text";
  for (int r = 0; r < row; ++r)
    EXPECT_FALSE(column->transcript()->cardFor(session->entries()[r].id)) << "rows without a group";
  EXPECT_TRUE(c->title()->isVisible());
  ASSERT_EQ(c->picker()->numbers().size(), 1);

  // A second take from the card.
  QTest::mouseClick(c->tryAnotherButton(), Qt::LeftButton, {},
                    c->tryAnotherButton()->rect().center());
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return stores.music().groups.value(id).items.size() == 2 &&
           !stores.music().groups.value(id).isGenerating;
  }));
  ASSERT_EQ(c->picker()->numbers().size(), 2);
  EXPECT_TRUE(c->picker()->numbers()[1]->isActive());

  // Play in place: the main player starts at the bed.
  QTest::mouseClick(c->playButton(), Qt::LeftButton, {}, c->playButton()->rect().center());
  ASSERT_TRUE(playback.isPlaying());
  EXPECT_GE(playback.currentTime(), 2 - 1e-9);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return c->playButton()->isPlaying() && c->scrubber()->played() > 0.08; }));
  QTest::qWait(200);
  const QPixmap shot = shoot(column.get());
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  ASSERT_TRUE(shot.save(folder + "/music-take-card-chat.png"));
  ASSERT_TRUE(shoot(c).save(folder + "/music-take-card.png"));

  // The card follows the rows when the list scrolls and the column narrows.
  QScrollBar* bar = list->verticalScrollBar();
  if (bar->maximum() > 0) {
    const int y = c->y(), value = bar->value();
    bar->setValue(0);
    EXPECT_EQ(c->y(), y + value);
  }
  column->resize(330, 760);
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return c->width() == list->viewport()->width() - 32 + 20; }));
  playback.pause();
}

}  // namespace
