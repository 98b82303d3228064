// A whole agent run that bridges a cut, in the real chat column: on two
// shots butted on V1 the model looks at the cut (preview_cut), bridges it
// (generate_transition), re-imagines the bridge (refine_transition) and
// makes a scene for later (generate_video), all through the session's own
// executor, with the model and the video service served by the stand-in
// and the video client's waits passing at once. The bridge is in the cut,
// the shot after it moved later, the reply carries the video card with both
// takes, and the scene is in the library only. Under Xvfb the card is saved
// in <build>/tests/screenshots/ (video-take-card.png, and the whole column
// in video-take-card-chat.png; scripts/screenshot-videocard.sh).

#include "Agent/Run/RunFixture.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Generation/VideoGen.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/GenerationStandIn.h"
#include "support/ModelRequests.h"
#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakeText.h"
#include "UI/Takes/VideoSteerRow.h"
#include "UI/Takes/VideoTakeCard.h"

#include <QDir>
#include <QScreen>
#include <QTest>

namespace {

const QString kBridgePrompt = QStringLiteral(
    "The coloured test bars melt into liquid and flow into the next frame's pattern");
const QString kRefinedPrompt =
    QStringLiteral("The bars shatter like glass and the shards settle into the new frame");
const QString kScenePrompt =
    QStringLiteral("Fog rolling over an empty pier at dawn, slow dolly in, soft light");

class VideoCardInChat : public RunFixture {
 protected:
  TestSupport::SandboxHome home;  // the media below may be sent
  QTemporaryDir media;
  GenerationStandIn studio{backend};
  std::shared_ptr<GenerationStandIn::VideoJobs> jobs = studio.serveVideo();
  UserDefaults defaults{media.path() + QStringLiteral("/defaults.conf")};
  NotificationHub hub;
  std::unique_ptr<EditorUIState> ui;
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;
  std::chrono::milliseconds clock{0};
  QHash<QString, QJsonObject> results;
  QJsonArray previewContent;
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    QDir(VideoGen::videosDirectory()).removeRecursively();
    HostedRoutes::install(QorProxy::hostedPort());
    // The fake clock: every wait between polls passes at once.
    VideoGen::setTiming({[this] { return clock; },
                         [this](std::chrono::milliseconds ms, CancelFlag cancel) -> QCoro::Task<> {
                           cancel.throwIfCancelled();
                           clock += ms;
                           co_return;
                         }});
    jobs->pollsToFinish = 3;
    jobs->clipSeconds = 2;
    stores.video().setStore(&store);
    playback.attach(store);
    ui = std::make_unique<EditorUIState>(defaults, ShortcutPreset::qor);
    ideas = std::make_unique<SuggestionEngine>(store, hub);
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    if (playback.isPlaying()) playback.pause();
    VideoGen::setTiming({});
    HostedRoutes::install({});
    QDir(VideoGen::videosDirectory()).removeRecursively();
    RunFixture::TearDown();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    const QJsonArray messages = body.value("messages").toArray();
    for (const QJsonValue& b : messages.last().toObject().value("content").toArray())
      if (b.toObject().value("tool_use_id") == QStringLiteral("look"))
        previewContent = b.toObject().value("content").toArray();
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse("look", "preview_cut", {{"atCutSeconds", 4}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse("bridge", "generate_transition",
                                       {{"prompt", kBridgePrompt}, {"atCutSeconds", 4}})};
        break;
      case 2:
        blocks = {
            ModelScript::toolUse("refine", "refine_transition", {{"prompt", kRefinedPrompt}})};
        break;
      case 3:
        blocks = {ModelScript::toolUse("scene", "generate_video",
                                       {{"prompt", kScenePrompt}, {"durationSeconds", 6}})};
        break;
      default:
        blocks = {ModelScript::text(
            "The cut at 0:04 now melts through a generated bridge; a shattering take is "
            "rendering on the card. The pier scene is in your library.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  VideoTakeSlot* slot() const {
    const QList<AgentChatEntry>& entries = session->entries();
    return entries.isEmpty() ? nullptr : column->transcript()->videoCardFor(entries.last().id);
  }
  const VideoClip* clipNamed(const QString& prefix) const {
    for (const VideoClip& c : store.state().clips)
      if (c.name.startsWith(prefix)) return &c;
    return nullptr;
  }
};

QPixmap grabVideoCardShown(QWidget* w) {
  const QRect frame(w->mapToGlobal(QPoint(0, 0)), w->size());
  QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio()) shot = w->grab();
  return shot;
}

TEST_F(VideoCardInChat, BridgesACutRefinesItAndMakesASceneForTheLibrary) {
  // Two generated shots: 4 s of one pattern, 5 s of another.
  const QString first = QDir(media.path()).filePath("bars.mp4");
  const QString second = QDir(media.path()).filePath("rings.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "smptehdbars=size=640x360:rate=25", "-t",
                                      "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                      "yuv420p", first}));
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-t",
                                      "5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                      "yuv420p", second}));
  ProjectState start;
  VideoClip a = RecordBuilders::videoClip(0, 4, 0, QUrl::fromLocalFile(first), "bars.mp4");
  VideoClip b = RecordBuilders::videoClip(4, 5, 0, QUrl::fromLocalFile(second), "rings.mp4");
  start.clips = {a, b};
  start.library = {RecordBuilders::mediaAsset(a.sourceURL, 4, true, false, "bars.mp4"),
                   RecordBuilders::mediaAsset(b.sourceURL, 5, true, false, "rings.mp4")};
  store.load(start);

  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  column = std::make_unique<ChatColumn>(ChatColumn::Services{*session, *ui, store, hub, *ideas,
                                                             stores, [] { return true; }, nullptr});
  column->resize(400, 820);
  column->move(0, 0);
  column->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));

  EditFixtures::CheckEveryStep checked(store);
  run("Make the cut at 4 seconds melt into the next shot, and make me a foggy pier shot for "
      "later.");
  EXPECT_EQ(reportedOutcome(), "finished");

  // The model saw the two boundary frames side by side.
  bool sawPicture = false;
  for (const QJsonValue& part : previewContent)
    sawPicture = sawPicture || part.toObject().value("type") == QStringLiteral("image");
  EXPECT_TRUE(sawPicture) << QJsonDocument(previewContent).toJson().toStdString();

  // The bridge is in the cut and the second shot moved later by it.
  const QJsonObject bridged = results.value("bridge");
  ASSERT_TRUE(bridged.value("ok").toBool()) << QJsonDocument(bridged).toJson().toStdString();
  EXPECT_EQ(bridged.value("atSeconds").toDouble(), 4);
  const VideoClip* bridge = clipNamed("transition: ");
  ASSERT_TRUE(bridge);
  EXPECT_EQ(uuidText(bridge->id), bridged.value("bridgeClipId").toString());
  EXPECT_EQ(bridge->timelineStart, 4);
  EXPECT_TRUE(bridge->isProvisional);
  EXPECT_EQ(clipNamed("rings.mp4")->timelineStart, 4 + bridge->sourceDuration);
  EXPECT_EQ(clipNamed("bars.mp4")->timelineStart, 0);

  // The refinement answered at once, on the bridge's group.
  const QJsonObject refined = results.value("refine");
  ASSERT_TRUE(refined.value("ok").toBool()) << QJsonDocument(refined).toJson().toStdString();
  const AgentChatEntry reply = session->entries().last();
  ASSERT_TRUE(reply.videoGroupID.has_value());
  const QString id = *reply.videoGroupID;
  EXPECT_EQ(refined.value("groupId").toString(), id);

  // The scene is in the library, not on the timeline.
  const QJsonObject scene = results.value("scene");
  ASSERT_TRUE(scene.value("ok").toBool()) << QJsonDocument(scene).toJson().toStdString();
  bool sceneInLibrary = false;
  for (const MediaAsset& m : store.state().library)
    sceneInLibrary = sceneInLibrary || uuidText(m.id) == scene.value("mediaId").toString();
  EXPECT_TRUE(sceneInLibrary);
  EXPECT_EQ(store.state().clips.size(), 3);
  EXPECT_EQ(store.state().library.size(), 4);  // the two shots, the bridge, the scene

  // Three renders: the bridge, the refined take (variant 1), the scene.
  QStringList modes, prompts;
  for (const auto& r : studio.videoRequests("submit")) {
    modes.append(r.json().value("mode").toString());
    prompts.append(r.json().value("prompt").toString());
  }
  EXPECT_EQ(modes.count("transition"), 2);
  EXPECT_EQ(modes.count("scene"), 1);
  EXPECT_TRUE(prompts.contains(kRefinedPrompt));

  // The card under the reply holds both takes once the refined one is in.
  VideoTakes& takes = stores.video();
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return takes.groups.value(id).takes.size() == 2 && !takes.groups[id].isGenerating; },
      60000));
  EXPECT_EQ(takes.groups[id].index, 1);
  EXPECT_EQ(takes.groups[id].prompt, kRefinedPrompt);
  EXPECT_EQ(clipNamed("transition: ")->sourceURL, takes.groups[id].takes[1].url);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return slot() && slot()->card()->isVisible(); }));
  VideoTakeSlot* s = slot();
  EXPECT_EQ(s->groupID(), id);
  QListView* list = column->transcript()->list();
  EXPECT_EQ(s->parentWidget(), list->viewport());
  const int row = int(session->entries().size()) - 1;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const QRect rowRect = list->visualRect(list->model()->index(row, 0));
    const QRectF frame = s->card()->frameRect().translated(s->pos());
    return s->card()->graphicsEffect() == nullptr && rowRect.contains(frame.topLeft().toPoint()) &&
           s->geometry().bottom() <= rowRect.bottom() + TakeCardFrame::kShadowRoom.bottom() + 1 &&
           frame.top() > rowRect.top() + 20;
  })) << "the row keeps room for the card and its pills under the reply's text";
  EXPECT_EQ(s->card()->detailsLine()->text(),
            "transition \u00b7 5s \u00b7 at 0:04 \u00b7 take 2 of 2");
  ASSERT_EQ(s->card()->picker()->numbers().size(), 2);
  EXPECT_TRUE(s->card()->picker()->numbers()[1]->isActive());
  ASSERT_TRUE(s->steerRow()->row());
  EXPECT_EQ(s->steerRow()->row()->pills().size(), 4);
  for (int r = 0; r < row; ++r)
    EXPECT_FALSE(column->transcript()->videoCardFor(session->entries()[r].id));

  QTest::qWait(400);  // the pills' entrance
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  ASSERT_TRUE(grabVideoCardShown(column.get()).save(folder + "/video-take-card-chat.png"));
  ASSERT_TRUE(grabVideoCardShown(s).save(folder + "/video-take-card.png"));
  EXPECT_GT(checked.steps(), 0);
}

}  // namespace
