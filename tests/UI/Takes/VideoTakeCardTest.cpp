// The video take card and its steer row over a real take store, project
// store and playback controller on the offscreen platform: the details line,
// play in context around the bridge, the decide row through a group's life
// (takes, generating, kept, reopened, removed), and the steer pills.

#include "Design/QorButton.h"
#include "Engine/Playback/PlaybackTestPeer.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Chat/ChatActionPills.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeSpinner.h"
#include "UI/Takes/TakeText.h"
#include "UI/Takes/VideoSteerRow.h"
#include "UI/Takes/VideoTakeCard.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>
#include <QTest>

#include <memory>

namespace {

const QUuid kBridge = QUuid::fromString(QStringLiteral("{5e1a7c2b-3d4f-4a6b-9c8d-7e6f5a4b3c2d}"));

struct VideoCard : ::testing::Test {
  ProjectStore store;
  VideoTakes takes;
  PlaybackController playback;
  std::shared_ptr<double> uptime = std::make_shared<double>(1000.0);
  std::unique_ptr<VideoTakeSlot> slot;
  QList<VideoGen::TransitionRequest> asked;
  std::shared_ptr<QPromise<VideoGen::GeneratedVideo>> pending;

  void SetUp() override {
    takes.setStore(&store);
    PlaybackControllerTestPeer::useUptime(playback, uptime);
    // Shots at 0..20 and 23..40, a 3 s bridge at 20 s between them. No file
    // is readable: the controller keeps time on its manual clock.
    ProjectState doc;
    doc.clips.append(PlaybackDocs::video(0, 20));
    VideoClip bridge = PlaybackDocs::video(20, 3);
    bridge.id = kBridge;
    bridge.isProvisional = true;
    bridge.genSpec = GenVideoSpec{"ink blooms in water", 5, "default"};
    doc.clips.append(bridge);
    doc.clips.append(PlaybackDocs::video(23, 17));
    store.load(doc);
    playback.attach(store);
    takes.setGenerator([this](VideoGen::TransitionRequest r) { return ask(this, r); });
  }
  void TearDown() override {
    if (playback.isPlaying()) playback.pause();
    slot.reset();
  }

  static QCoro::Task<Result<VideoGen::GeneratedVideo>> ask(VideoCard* t,
                                                           VideoGen::TransitionRequest r) {
    t->asked.append(r);
    t->pending = std::make_shared<QPromise<VideoGen::GeneratedVideo>>();
    t->pending->start();
    QFuture<VideoGen::GeneratedVideo> answer = t->pending->future();
    co_await answer;
    co_return answer.result();
  }
  void answer(const QString& path) {
    pending->addResult(VideoGen::GeneratedVideo{path, 5, false});
    pending->finish();
  }

  void open(int takeCount, bool kept = false, double cut = 20) {
    VideoTakes::Group g;
    g.id = "g1";
    g.createdAt = QDateTime::currentDateTimeUtc();
    g.prompt = "ink blooms in water";
    g.cutSeconds = cut;
    g.durationSec = 5;
    g.startJPEG = "s";
    g.endJPEG = "e";
    for (int i = 0; i < takeCount; ++i)
      g.takes.append(
          {i, QUrl::fromLocalFile(QStringLiteral("/gen/take%1.mp4").arg(i)), g.prompt, 3});
    g.index = takeCount - 1;
    g.clipID = kBridge;
    g.isKept = kept;
    takes.put(g);
  }
  VideoTakeCard* card() const { return slot->card(); }
  void show() {
    slot = std::make_unique<VideoTakeSlot>("g1", takes, store, playback);
    slot->resize(420, 240);
    slot->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(slot.get()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card()->graphicsEffect() == nullptr; }))
        << "the entry has settled";
  }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  bool visible(QWidget* w) const { return w->isVisibleTo(slot.get()); }
  QStringList pillIDs() const {
    QStringList ids;
    if (ActionPillRow* row = slot->steerRow()->row())
      for (ActionPill* p : row->pills()) ids.append(p->suggestion().id);
    return ids;
  }
};

}  // namespace

TEST_F(VideoCard, DetailsNameTheLengthTheCutAndTheTake) {
  open(1, false, 12.4);
  show();
  EXPECT_EQ(card()->promptLine()->text(), "\u201cink blooms in water\u201d");
  EXPECT_EQ(card()->detailsLine()->text(), "transition \u00b7 5s \u00b7 at 0:12");
  EXPECT_FALSE(visible(card()->picker())) << "one take: no picker";
  EXPECT_FALSE(visible(card()->errorLine()));

  open(2, false, 12.4);
  EXPECT_EQ(card()->detailsLine()->text(),
            "transition \u00b7 5s \u00b7 at 0:12 \u00b7 take 2 of 2");
  EXPECT_TRUE(visible(card()->picker()));

  VideoTakes::Group g = takes.groups["g1"];
  g.error = "The video render took too long \u2014 try again.";
  takes.put(g);
  EXPECT_TRUE(card()->detailsLine()->text().endsWith("take 2 of 2 \u00b7"));
  EXPECT_TRUE(visible(card()->errorLine()));
  EXPECT_EQ(card()->errorLine()->text(), *g.error);
}

TEST_F(VideoCard, PlaysTheBridgeInContext) {
  open(1);
  show();
  // A 3 s bridge at 20 s with the playhead at 30: from 18.5 s.
  playback.seek(30);
  click(card()->playButton());
  ASSERT_TRUE(playback.isPlaying());
  EXPECT_DOUBLE_EQ(playback.currentTime(), 18.5);
  EXPECT_TRUE(card()->playButton()->isPlaying());
  click(card()->playButton());
  EXPECT_FALSE(playback.isPlaying());

  // Inside the window the playhead stays where it is.
  const struct {
    double playhead;
    double startsAt;
  } starts[] = {{19, 19}, {24.3, 24.3}, {24.4, 18.5}, {10, 18.5}};
  for (const auto& c : starts) {
    SCOPED_TRACE(c.playhead);
    playback.seek(c.playhead);
    click(card()->playButton());
    ASSERT_TRUE(playback.isPlaying());
    EXPECT_NEAR(playback.currentTime(), c.startsAt, 1e-9);
    playback.pause();
  }

  // Pause shows from 18.45 s to 24.5 s.
  const std::optional<VideoClip> bridge = store.state().clips[1];
  const struct {
    double t;
    bool pause;
  } times[] = {{18.44, false}, {18.45, true}, {22, true}, {24.49, true}, {24.5, false}};
  for (const auto& c : times) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(VideoTakeCard::isPlayingThisBridge(true, bridge, c.t), c.pause);
    EXPECT_FALSE(VideoTakeCard::isPlayingThisBridge(false, bridge, c.t));
  }
  // Near the start of the programme the lead-in is 0.
  VideoClip early = *bridge;
  early.timelineStart = 1;
  EXPECT_EQ(VideoTakeCard::playFrom(early, 0.7), std::nullopt);
  EXPECT_EQ(VideoTakeCard::playFrom(early, 6), 0.0);

  // The bridge deleted: the button is off and play does nothing.
  store.mutate([](ProjectState& s) { s.clips.removeAt(1); });
  EXPECT_FALSE(card()->playButton()->isEnabled());
  card()->togglePlay();
  EXPECT_FALSE(playback.isPlaying());
}

TEST_F(VideoCard, DecideRowAndSteersThroughAGroupsLife) {
  open(1);
  show();
  EXPECT_EQ(pillIDs(), (QStringList{"video:another:g1", "video:More dramatic:g1",
                                    "video:Subtler:g1", "video:Slower morph:g1"}));
  QStringList labels;
  for (const AgentSuggestion& s : VideoSteerRow::pills("g1", takes)) labels.append(s.label);
  EXPECT_EQ(labels, (QStringList{"Another take", "More dramatic", "Subtler", "Slower morph"}));
  EXPECT_TRUE(card()->keepButton()->isEnabled());
  EXPECT_EQ(card()->removeButton()->toolTip(), "Remove the bridge and close the cut back up");
  EXPECT_GT(slot->slotHeight(420), card()->cardHeight(420)) << "room for the pills";

  // A steer: a take from the prompt and the phrase; while it renders the
  // spinner shows, play and keep are off, remove and the pills stay.
  click(slot->steerRow()->row()->pills()[1]);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].prompt, "ink blooms in water, more dramatic and intense");
  EXPECT_TRUE(visible(card()->spinner()));
  EXPECT_FALSE(card()->playButton()->isEnabled());
  EXPECT_FALSE(card()->keepButton()->isEnabled());
  EXPECT_TRUE(card()->removeButton()->isEnabled());
  EXPECT_EQ(pillIDs().size(), 4);
  // Another tap while it renders is dropped by the store.
  click(slot->steerRow()->row()->pills()[0]);
  EXPECT_EQ(asked.size(), 1);

  answer("/gen/take1.mp4");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !takes.groups["g1"].isGenerating; }));
  EXPECT_FALSE(visible(card()->spinner()));
  ASSERT_EQ(card()->picker()->numbers().size(), 2);
  EXPECT_TRUE(card()->picker()->numbers()[1]->isActive());
  EXPECT_EQ(store.state().clips[1].sourceURL, QUrl::fromLocalFile("/gen/take1.mp4"));

  // The first take again, then keep: "in the cut", Change take, no pills.
  click(card()->picker()->numbers()[0]);
  EXPECT_EQ(takes.groups["g1"].index, 0);
  click(card()->keepButton());
  EXPECT_TRUE(takes.groups["g1"].isKept);
  EXPECT_FALSE(store.state().clips[1].isProvisional);
  EXPECT_TRUE(visible(card()->keptRow()));
  EXPECT_FALSE(visible(card()->decideRow()));
  EXPECT_TRUE(visible(card()->changeTakeButton()));
  EXPECT_TRUE(pillIDs().isEmpty());
  EXPECT_EQ(slot->slotHeight(420), card()->cardHeight(420)) << "no room for pills once kept";

  // Reopened: an audition again, the pills back; removed: nothing shows and
  // the cut closes up.
  click(card()->changeTakeButton());
  EXPECT_FALSE(takes.groups["g1"].isKept);
  EXPECT_EQ(pillIDs().size(), 4);
  click(card()->removeButton());
  EXPECT_FALSE(takes.groups.contains("g1"));
  ASSERT_EQ(store.state().clips.size(), 2);
  EXPECT_EQ(store.state().clips[1].timelineStart, 20);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card()->isHidden(); }));
  EXPECT_EQ(slot->slotHeight(420), 0);
  EXPECT_TRUE(pillIDs().isEmpty());
}

TEST_F(VideoCard, AKeptGroupWithOneTakeOffersNoChange) {
  open(1, true);
  show();
  EXPECT_TRUE(visible(card()->keptRow()));
  EXPECT_FALSE(visible(card()->changeTakeButton()));
  EXPECT_TRUE(pillIDs().isEmpty());
}
