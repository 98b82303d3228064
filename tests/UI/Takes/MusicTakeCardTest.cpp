// The music take card over a real take store, project store and playback
// controller on the offscreen platform: its meta line, play in place, the
// take buttons against the stand-in sound studio, keep, a take that comes
// after keep, how often a playing card repaints, and how the card eases
// into each new look and opens and closes its steer chips.

#include "Design/Motion.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Playback/PlaybackTestPeer.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Takes/MusicTakeCard.h"
#include "UI/Takes/RefineChipStyle.h"
#include "UI/Takes/TakeCardChange.h"
#include "UI/Takes/TakeElapsed.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/TakeSpinner.h"
#include "UI/Takes/TakeText.h"

#include "support/AnimationClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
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

namespace {

// The card eases as a whole into each new look: a change of the take
// auditioned, of the number of takes, of a take being made and of keep
// starts a 0.2 s ease-in-out, read from the test's clock at its start, half
// way and end; the end state is the one the card shows at once.
TEST_F(MusicCard, EveryChangeOfTheGroupEasesTheWholeCard) {
  const struct {
    const char* name;
    std::function<void(MusicCard&)> change;
    std::function<bool(MusicCard&)> ended;
  } cases[] = {
      {"a click on take 1", [](MusicCard& t) { t.click(t.card->picker()->numbers().at(0)); },
       [](MusicCard& t) { return t.takes.groups.value("g1").index == 0; }},
      {"a take being made",
       [](MusicCard& t) {
         MusicTakes::Group g = t.takes.groups.value("g1");
         g.isGenerating = true;
         t.takes.groups.insert("g1", g);
         t.takes.announceChanged("g1");
       },
       [](MusicCard& t) { return t.card->spinner()->isVisible(); }},
      {"a new take",
       [](MusicCard& t) {
         MusicTakes::Group g = t.takes.groups.value("g1");
         g.items.append(t.take(30, 70, 2));
         g.takes = int(g.items.size());
         t.takes.groups.insert("g1", g);
         t.takes.announceChanged("g1");
       },
       [](MusicCard& t) { return t.card->picker()->numbers().size() == 3; }},
      {"Keep", [](MusicCard& t) { t.click(t.card->keepButton()); },
       [](MusicCard& t) { return t.card->keptRow()->isVisible(); }},
  };
  const MotionCurve curve = MotionCurve::easeInOut();
  AnimationClock clock;  // one for the whole test: time only moves on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open({take(30, 90, 0), take(30, 80, 1)});
    Motion::setInstant(true);  // the card comes in at once
    show();
    Motion::setInstant(false);
    clock.advance(0);
    TakeCardChange* change = card->change();
    c.change(*this);
    EXPECT_TRUE(c.ended(*this)) << "the new look is there at once, under the old one";
    ASSERT_TRUE(change->isRunning());
    EXPECT_TRUE(change->isVisible());
    EXPECT_DOUBLE_EQ(change->progress(), 0);
    clock.advance(100);
    EXPECT_NEAR(change->progress(), curve.at(0.1, 0.2), 0.01);
    EXPECT_NEAR(change->progress(), 0.5, 0.01);
    clock.advance(100);
    EXPECT_DOUBLE_EQ(change->progress(), 1);
    EXPECT_FALSE(change->isRunning());
    EXPECT_FALSE(change->isVisible()) << "a settled card draws plainly";
    EXPECT_TRUE(c.ended(*this));
    card.reset();
    takes.groups.clear();
  }
}

// The steer chips open over 0.18 s, fading in while their row grows, and
// close the same way before they hide.
TEST_F(MusicCard, TheSteerChipsFadeAndSlideBothWays) {
  open({take(30, 90, 0)});
  show();
  AnimationClock clock;
  const MotionCurve curve = MotionCurve::easeInOut();
  QWidget* chips = card->chips().at(0)->parentWidget();
  auto opacity = [&] {
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(chips->graphicsEffect());
    return fade ? fade->opacity() : 1.0;
  };
  click(card->steerButton());
  card->resize(420, card->cardHeight(420));
  EXPECT_TRUE(chips->isVisible());
  EXPECT_DOUBLE_EQ(card->chipsShown(), 0);
  clock.advance(90);
  EXPECT_NEAR(card->chipsShown(), curve.at(0.09, 0.18), 0.01);
  EXPECT_NEAR(opacity(), card->chipsShown(), 1e-9);
  EXPECT_LT(chips->maximumHeight(), chips->heightForWidth(chips->width()));
  clock.advance(90);
  EXPECT_DOUBLE_EQ(card->chipsShown(), 1);
  EXPECT_FALSE(chips->graphicsEffect());
  EXPECT_TRUE(chips->isVisible());

  click(card->steerButton());
  EXPECT_TRUE(chips->isVisible()) << "the chips stay while they fold away";
  clock.advance(90);
  EXPECT_NEAR(card->chipsShown(), 1 - curve.at(0.09, 0.18), 0.01);
  EXPECT_NEAR(opacity(), card->chipsShown(), 1e-9);
  EXPECT_TRUE(chips->isVisible());
  clock.advance(90);
  EXPECT_DOUBLE_EQ(card->chipsShown(), 0);
  EXPECT_FALSE(chips->isVisible());
  EXPECT_FALSE(chips->graphicsEffect());
}

}  // namespace

namespace {

// A card half way from take 2 to take 1 (take-change-half.png beside the
// test binary): the old look fading over the new.
TEST_F(MusicCard, PictureOfATakeChangeHalfWay) {
  open({take(30, 90, 0), take(30, 80, 1)});
  show();
  AnimationClock clock;
  click(card->picker()->numbers().at(0));
  clock.advance(100);
  ASSERT_TRUE(card->change()->isRunning());
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(card->grab().save(folder + QStringLiteral("/take-change-half.png")));
}

}  // namespace
