// The music take card over a real take store, project store and playback
// controller on the offscreen platform: its meta line, play in place, the
// take buttons against the stand-in sound studio, keep, a take that comes
// after keep, and how often a playing card repaints.

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Playback/PlaybackTestPeer.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Chat/ChatGlyphs.h"
#include "UI/Takes/MusicTakeCard.h"
#include "UI/Takes/RefineChipStyle.h"
#include "UI/Takes/TakeElapsed.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/TakeSpinner.h"
#include "UI/Takes/TakeText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using AudioGenFixtures::Studio;

const QUuid kBed = QUuid::fromString(QStringLiteral("{1b2c3d4e-5f60-4a7b-8c9d-0e1f2a3b4c5d}"));

// Counts the paint events a widget receives.
struct PaintCount : QObject {
  int paints = 0;
  explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

struct MusicCard : ::testing::Test {
  Studio s;
  QTemporaryDir dir;
  ProjectStore store;
  MusicTakes takes;
  PlaybackController playback;
  std::shared_ptr<double> uptime = std::make_shared<double>(1000.0);
  std::unique_ptr<MusicTakeCard> card;
  QString firstPath;

  void SetUp() override {
    takes.setStore(&store);
    PlaybackControllerTestPeer::useUptime(playback, uptime);
    firstPath = dir.filePath("first.mp3");
    QFile f(firstPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray mp3 = GenerationStandIn::mp3(5.0);
    ASSERT_FALSE(mp3.isEmpty()) << "needs the ffmpeg program";
    f.write(mp3);
    f.close();

    // A 60 s programme; the bed at 12 s plays a 30 s window. Its clip
    // names no readable file, so the controller keeps time on its manual
    // clock, which the test drives.
    ProjectState doc;
    doc.clips.append(PlaybackDocs::video(0, 60));
    AudioClip bed = PlaybackDocs::sound(12, 30);
    bed.id = kBed;
    bed.sourceStart = 10;
    bed.track = 1;
    bed.volume = 0.35;
    bed.isProvisional = true;
    doc.audio = {bed};
    doc.audioTrackCount = 2;
    store.load(doc);
    playback.attach(store);
  }
  void TearDown() override { card.reset(); }

  MusicTakes::Take take(double seconds, std::optional<double> bpm, int variant = 0) {
    return {variant, firstPath, "music: first", "warm lofi bed", bpm, seconds};
  }
  void open(QList<MusicTakes::Take> items, bool kept = false) {
    MusicTakes::Group g;
    g.id = "g1";
    g.basePrompt = "warm lofi bed";
    g.lengthSec = 30;
    g.items = items;
    g.takes = int(items.size());
    g.index = int(items.size()) - 1;
    g.isKept = kept;
    g.clipID = kBed;
    takes.groups.insert("g1", g);
    takes.announceChanged("g1");
  }
  void show() {
    card = std::make_unique<MusicTakeCard>("g1", takes, store, playback);
    card->resize(420, 220);
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card->graphicsEffect() == nullptr; }))
        << "the entry has settled";
  }
  const AudioClip& bed() { return store.state().audio.at(0); }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  bool settled() {
    return TestSupport::waitUntil([&] { return !takes.groups.value("g1").isGenerating; }, 60000);
  }
};

TEST_F(MusicCard, MetaLineNamesTheWindowTheTempoAndTheKeep) {
  const struct {
    const char* name;
    double takeSeconds;
    std::optional<double> bpm;
    bool kept;
    const char* meta;
  } cases[] = {
      {"a 95 s take at 91.5 bpm, kept", 95, 91.5, true, "0:12–0:42 of 1:35 · 92 bpm · kept"},
      {"a take only 0.5 s longer than the window", 30.5, 91.5, false, "0:12–0:42 · 92 bpm"},
      {"no beat grid", 95, std::nullopt, false, "0:12–0:42 of 1:35"},
  };
  open({take(95, 91.5)});
  show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open({take(c.takeSeconds, c.bpm)}, c.kept);
    EXPECT_EQ(card->metaLine()->text(), QString::fromUtf8(c.meta));
    EXPECT_EQ(card->metaLine()->colour(), QorColors::fg45);
    EXPECT_EQ(card->title()->text(), "warm lofi bed");
  }

  // A failed generation: its text alone, in the error colour.
  MusicTakes::Group g = takes.groups["g1"];
  g.error = "The sound service is busy.";
  takes.groups["g1"] = g;
  takes.announceChanged("g1");
  EXPECT_EQ(card->metaLine()->text(), "The sound service is busy.");
  EXPECT_EQ(card->metaLine()->colour(), QorColors::error);

  // The clip gone from the document: no range, no player, the placeholder.
  store.mutate([](ProjectState& s) { s.audio.clear(); });
  open({take(95, 91.5)}, true);
  EXPECT_EQ(card->metaLine()->text(), "92 bpm · kept");
  EXPECT_FALSE(card->playButton()->isEnabled());
  EXPECT_TRUE(card->placeholder()->isVisibleTo(card.get()));
  EXPECT_FALSE(card->scrubber()->isVisibleTo(card.get()));
  EXPECT_FALSE(card->elapsed()->isVisibleTo(card.get()));
}

TEST_F(MusicCard, PlayStartsTheBedInPlaceOrFromItsStart) {
  open({take(95, 96)});
  show();
  const struct {
    const char* name;
    double playhead;
    double startsAt;
  } cases[] = {
      {"after the bed: from its start", 50, 12},
      {"inside the bed: where it is", 20, 20},
      {"just before its end: from its start", 41.97, 12},
      {"before the bed: from its start", 3, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playback.seek(c.playhead);
    click(card->playButton());
    ASSERT_TRUE(playback.isPlaying());
    EXPECT_DOUBLE_EQ(playback.currentTime(), c.startsAt);
    EXPECT_TRUE(card->playButton()->isPlaying()) << "pause shown";
    click(card->playButton());
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(card->playButton()->isPlaying());
  }

  // Pause shows from 0.05 s before the bed up to its end.
  const std::optional<AudioClip> clip = bed();
  const struct {
    double t;
    bool pause;
  } times[] = {{11.9, false}, {11.95, true}, {12, true}, {41.99, true}, {42, false}};
  for (const auto& c : times) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(MusicTakeCard::isPlayingThisBed(true, clip, c.t), c.pause);
    EXPECT_FALSE(MusicTakeCard::isPlayingThisBed(false, clip, c.t));
  }
  EXPECT_FALSE(MusicTakeCard::isPlayingThisBed(true, std::nullopt, 20));

  // The scrubber seeks within the bed.
  QTest::mouseClick(card->scrubber(), Qt::LeftButton, {},
                    QPoint(card->scrubber()->width() / 2, 20));
  EXPECT_NEAR(playback.currentTime(), 12 + 15, 30.0 / card->scrubber()->width());
}

TEST_F(MusicCard, TryAnotherSteerKeepAndATakeThatComesAfterTheKeep) {
  s.studio.answerAudio(40.0, 300);
  open({take(95, 96)});
  show();
  ASSERT_EQ(card->picker()->numbers().size(), 1);
  EXPECT_TRUE(card->picker()->numbers()[0]->isActive());

  // Another take: the picker grows, the new take is current.
  click(card->tryAnotherButton());
  ASSERT_TRUE(takes.groups["g1"].isGenerating);
  EXPECT_FALSE(card->tryAnotherButton()->isEnabled());
  EXPECT_FALSE(card->steerButton()->isEnabled());
  EXPECT_FALSE(card->playButton()->isEnabled());
  EXPECT_TRUE(card->keepButton()->isEnabled());
  EXPECT_TRUE(card->picker()->showsBusyMark());
  EXPECT_TRUE(card->spinner()->isVisibleTo(card.get()));
  EXPECT_TRUE(card->scrubber()->isDimmed());
  ASSERT_TRUE(settled());
  ASSERT_EQ(takes.groups["g1"].items.size(), 2)
      << takes.groups["g1"].error.value_or("").toStdString();
  ASSERT_EQ(card->picker()->numbers().size(), 2);
  EXPECT_TRUE(card->picker()->numbers()[1]->isActive());
  EXPECT_FALSE(card->picker()->showsBusyMark());
  EXPECT_EQ(card->scrubber()->range().url, bed().sourceURL);

  // Steer: the chips open, "No drums" closes them and asks for a steered take.
  click(card->steerButton());
  ASSERT_TRUE(card->showsRefinements());
  QStringList labels;
  for (RefineChip* chip : card->chips()) labels.append(chip->text());
  EXPECT_EQ(labels, (QStringList{"Warmer", "Darker", "More energy", "Strip it back", "No drums",
                                 "Flip the genre"}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card->chips()[4]->isVisible(); }));
  click(card->chips()[4]);
  EXPECT_FALSE(card->showsRefinements());
  ASSERT_TRUE(takes.groups["g1"].isGenerating);

  // Keep while it generates: one undo step, the clip no longer an audition
  // and the kept take in the library; one undo takes both back.
  const qsizetype undo = store.undoStack().size();
  const AudioClip before = bed();
  const ProjectState auditioned = store.state();
  click(card->keepButton());
  EXPECT_EQ(store.undoStack().size(), undo + 1);
  EXPECT_FALSE(bed().isProvisional);
  ASSERT_EQ(store.state().library.size(), auditioned.library.size() + 1);
  EXPECT_EQ(store.state().library.last().url, bed().sourceURL);
  store.undo();
  EXPECT_EQ(store.state(), auditioned);
  store.redo();
  EXPECT_EQ(store.undoStack().size(), undo + 1);
  EXPECT_FALSE(bed().isProvisional);
  EXPECT_TRUE(card->keptRow()->isVisibleTo(card.get()));
  EXPECT_TRUE(card->changeTakeButton()->isVisibleTo(card.get()));
  EXPECT_TRUE(card->metaLine()->text().endsWith(" · kept"));

  // The late take joins the group; the kept clip plays on as it was.
  ASSERT_TRUE(settled());
  EXPECT_EQ(takes.groups["g1"].items.size(), 3);
  EXPECT_TRUE(takes.groups["g1"].items[2].prompt.endsWith(", no drums or percussion"));
  EXPECT_EQ(bed().sourceURL, before.sourceURL);
  EXPECT_EQ(bed().sourceStart, before.sourceStart);
  EXPECT_EQ(bed().sourceDuration, before.sourceDuration);
  EXPECT_FALSE(bed().isProvisional);

  // Change take reopens; remove ends the group and the card shows nothing.
  click(card->changeTakeButton());
  EXPECT_TRUE(bed().isProvisional);
  EXPECT_TRUE(card->keepButton()->isVisibleTo(card.get()));
  click(card->removeButton());
  EXPECT_FALSE(takes.groups.contains("g1"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card->isHidden(); }));
  EXPECT_EQ(card->cardHeight(420), 0);
}

// Ten seconds of playback on a fake clock: the clock's 60 Hz ticks reach
// the scrubber and the elapsed time, the card itself redraws only on the
// controller's coarse changes.
TEST_F(MusicCard, APlayingCardRepaintsAtTheCoarseRate) {
  open({take(95, 96)});
  show();
  playback.seek(12);
  QApplication::processEvents();
  PaintCount cardPaints(card.get()), scrubberPaints(card->scrubber());
  playback.togglePlayback();
  ASSERT_TRUE(playback.isPlaying());
  for (int i = 0; i < 600; ++i) {
    *uptime += 1.0 / 60;
    PlaybackControllerTestPeer::tick(playback);
    QApplication::processEvents();
  }
  EXPECT_NEAR(playback.currentTime(), 22, 0.05);
  EXPECT_EQ(card->elapsed()->text(), "0:10");
  EXPECT_LE(cardPaints.paints, 45);
  EXPECT_GE(scrubberPaints.paints, 590) << "the scrubber follows every tick";
  EXPECT_TRUE(card->playButton()->isPlaying());
}

}  // namespace
