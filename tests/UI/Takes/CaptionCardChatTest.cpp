// The caption card in the real chat column after a whole agent run: the
// model captions a spoken clip (espeak-ng under a test picture, its speech
// transcribed by the stand-in) through the session's own executor, the
// reply carries the caption group, and the card stands under the reply
// with its tiles drawn from that clip; a tap auditions a look and Keep
// settles it in one undo step. Under Xvfb the 16:9 and 9:16 cards are
// saved in <build>/tests/screenshots/ (caption-take-card-16x9.png,
// caption-take-card-9x16.png, and the whole column beside each):
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
//     build/release/tests/ui_tests --gtest_filter='CaptionCardInChat*'

#include "Agent/Account/QorProxy.h"
#include "Agent/Run/RunFixture.h"
#include "Design/QorButton.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Takes/CaptionLookPreviews.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Takes/CaptionTakeCard.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kCaptionScribe = QStringLiteral("/functions/v1/qor-scribe");

QJsonObject spokenWord(const QString& text, double start, double end) {
  return QJsonObject{
      {"text", text}, {"start", start}, {"end", end}, {"type", "word"}, {"speaker_id", "A"}};
}

QPixmap grabShown(QWidget* w) {
  const QRect frame(w->mapToGlobal(QPoint(0, 0)), w->size());
  QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio()) shot = w->grab();
  return shot;
}

// Pixels near the previews' dark ground (the tile had no footage under it).
double darkGroundShare(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  qint64 dark = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QColor c = rgb.pixelColor(x, y);
      dark +=
          std::abs(c.red() - 23) < 4 && std::abs(c.green() - 23) < 4 && std::abs(c.blue() - 26) < 4;
    }
  return double(dark) / std::max(1, rgb.width() * rgb.height());
}

class CaptionCardInChat : public RunFixture {
 protected:
  QTemporaryDir media;
  UserDefaults defaults{media.path() + QStringLiteral("/defaults.conf")};
  NotificationHub hub;
  std::unique_ptr<EditorUIState> ui;
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;
  QUuid footageID;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    UserDefaults::standard().remove("qor.transcriber");
    HostedRoutes::install(QorProxy::hostedPort());
    stores.caption().setStore(&store);
    ui = std::make_unique<EditorUIState>(defaults, ShortcutPreset::qor);
    ideas = std::make_unique<SuggestionEngine>(store, hub);
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    HostedRoutes::install({});
    RunFixture::TearDown();
  }

  // A spoken clip in the frame shape of `ratio`, laid on V1.
  void talk(CanvasRatio ratio) {
    const QString espeak = QStandardPaths::findExecutable("espeak-ng");
    ASSERT_FALSE(espeak.isEmpty()) << "needs espeak-ng";
    const QString voice = QDir(media.path()).filePath("talk.wav");
    QProcess speak;
    speak.start(espeak, {"-w", voice, "The harbour at dawn is quiet, and the boats are home."});
    ASSERT_TRUE(speak.waitForFinished(60000));
    const QString size = ratio == CanvasRatio::vertical ? "360x640" : "640x360";
    const QString path = QDir(media.path()).filePath("talk.mp4");
    ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25",
                                        "-i", voice, "-shortest", "-c:v", "libx264", "-preset",
                                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
    ProjectState start;
    start.ratio = ratio;
    VideoClip picture;
    picture.name = "talk.mp4";
    picture.sourceURL = QUrl::fromLocalFile(path);
    picture.sourceDuration = 3;
    footageID = picture.id;
    start.clips = {picture};
    store.load(start);

    backend.setHandler(kCaptionScribe, [](const StandInBackend::Request&) {
      return Reply::json(
          200,
          QJsonObject{
              {"text", "The harbour at dawn is quiet, and the boats are home."},
              {"words", QJsonArray{spokenWord("The", 0.1, 0.3), spokenWord("harbour", 0.35, 0.8),
                                   spokenWord("at", 0.85, 0.95), spokenWord("dawn", 1.0, 1.3),
                                   spokenWord("is", 1.35, 1.45), spokenWord("quiet,", 1.5, 1.9),
                                   spokenWord("and", 2.0, 2.1), spokenWord("the", 2.15, 2.25),
                                   spokenWord("boats", 2.3, 2.6), spokenWord("are", 2.65, 2.75),
                                   spokenWord("home.", 2.8, 2.95)}}});
    });
    options.toolRunner = {};  // the session's own executor and its real tools
    backend.setHandler(ModelScript::kRoute,
                       [this](const StandInBackend::Request& r) { return modelTurn(r); });
    column = std::make_unique<ChatColumn>(ChatColumn::Services{
        *session, *ui, store, hub, *ideas, stores, [] { return true; }, nullptr});
    column->resize(420, 900);
    column->move(0, 0);
    column->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    QList<QJsonObject> blocks;
    if (turn++ == 0)
      blocks = {ModelScript::toolUse("cap", "add_captions_from_transcript",
                                     {{"clipId", uuidText(footageID)}, {"style", "film-yellow"}})};
    else
      blocks = {ModelScript::text("Captions are on V2 in Film yellow.")};
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  CaptionTakeCard* card() const {
    const QList<AgentChatEntry>& entries = session->entries();
    return entries.isEmpty() ? nullptr : column->transcript()->captionCardFor(entries.last().id);
  }

  // The run, the card under the reply with its tiles filled from the clip.
  void captionAndWaitForTheCard() {
    run("Caption the talk.");
    EXPECT_EQ(reportedOutcome(), "finished");
    const AgentChatEntry reply = session->entries().last();
    ASSERT_TRUE(reply.captionGroupID.has_value());
    ASSERT_TRUE(stores.caption().groups.contains(*reply.captionGroupID));
    EXPECT_GE(stores.caption().liveCount(*reply.captionGroupID, store.state()), 2);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card() && card()->isVisible(); }));
    CaptionTakeCard* c = card();
    EXPECT_EQ(c->groupID(), *reply.captionGroupID);
    QListView* list = column->transcript()->list();
    EXPECT_EQ(c->parentWidget(), list->viewport());
    const int row = int(session->entries().size()) - 1;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      const QRect rowRect = list->visualRect(list->model()->index(row, 0));
      const QRectF frame = c->frameRect().translated(c->pos());
      return c->graphicsEffect() == nullptr && rowRect.contains(frame.topLeft().toPoint()) &&
             frame.bottom() <= rowRect.bottom() + 1 && frame.top() > rowRect.top() + 20;
    })) << "the row keeps room for the card under the reply's text";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return c->previews()->done(); }, 120000));
    ASSERT_EQ(c->previews()->images().size(), 8);
    for (const QImage& image : c->previews()->images())
      EXPECT_LT(darkGroundShare(image), 0.2) << "the tile shows the clip, not the dark ground";
    QTest::qWait(300);  // the pictures' fade in
  }

  void save(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QListView* list = column->transcript()->list();
    list->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_TRUE(grabShown(column.get()).save(folder + "/" + name + "-chat.png"));
    // The card whole, even where the list clips it.
    ASSERT_TRUE(card()->grab().save(folder + "/" + name + ".png"));
  }

  LookTile* tile(const QString& id) {
    for (LookTile* t : card()->tiles())
      if (t->style().id == id) return t;
    return nullptr;
  }
};

TEST_F(CaptionCardInChat, WideCardAuditionsALookAndKeepsIt) {
  talk(CanvasRatio::wide);
  captionAndWaitForTheCard();
  CaptionTakeCard* c = card();
  const QString id = c->groupID();
  EXPECT_EQ(c->columns(), 2);
  ASSERT_TRUE(tile("film-yellow")->isActive());

  const qsizetype depth = store.undoStack().size();
  QTest::mouseClick(tile("doc-serif"), Qt::LeftButton, {}, tile("doc-serif")->rect().center());
  EXPECT_EQ(stores.caption().groups.value(id).styleID, "doc-serif");
  EXPECT_EQ(store.undoStack().size(), depth) << "an audition";
  for (const MotionClip& m : store.state().motions)
    EXPECT_EQ(m.spec.layers.at(0).fontName, "Noto Serif");
  save("caption-take-card-16x9");

  QTest::mouseClick(c->keepButton(), Qt::LeftButton, {}, c->keepButton()->rect().center());
  EXPECT_TRUE(stores.caption().groups.value(id).isKept);
  EXPECT_EQ(store.undoStack().size(), depth + 1) << "one undo step";
  ASSERT_TRUE(TestSupport::waitUntil([&] { return c->keptRow()->isVisible(); }));
  QTest::qWait(250);
  save("caption-take-card-16x9-kept");
}

TEST_F(CaptionCardInChat, VerticalCardHasThreeColumns) {
  talk(CanvasRatio::vertical);
  captionAndWaitForTheCard();
  EXPECT_EQ(card()->columns(), 3);
  save("caption-take-card-9x16");
}

}  // namespace
