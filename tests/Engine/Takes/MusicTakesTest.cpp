// The music take store over a real project store, with its takes made by
// the generation client against the stand-in sound studio: variants and
// prompts, the clip's window as takes change, the undo steps of keep,
// reopen and discard, takes that arrive late, and groups ending with their
// document.

#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using AudioGenFixtures::Studio;

const QUuid kBedClip = QUuid::fromString(QStringLiteral("{6a1f0c2e-4b7d-4e59-9a39-2f1d0c7b8e11}"));

struct MusicTakesTest : ::testing::Test {
  Studio s;
  QTemporaryDir dir;
  ProjectStore store;
  MusicTakes takes;
  QString firstPath;

  void SetUp() override {
    takes.setStore(&store);
    firstPath = dir.filePath("first.mp3");
    QFile f(firstPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray mp3 = GenerationStandIn::mp3(5.0);
    ASSERT_FALSE(mp3.isEmpty()) << "needs the ffmpeg program";
    f.write(mp3);
    f.close();

    ProjectState doc;
    AudioClip bed;
    bed.id = kBedClip;
    bed.name = "music: first";
    bed.sourceURL = QUrl::fromLocalFile(firstPath);
    bed.sourceStart = 10;
    bed.sourceDuration = 30;
    bed.timelineStart = 12;
    bed.track = 1;
    bed.volume = 0.35;
    bed.fadeIn = 1.5;
    bed.isProvisional = true;
    doc.audio = {bed};
    store.load(doc);
  }

  void open(const QString& id = "g1") {
    AudioGen::GeneratedAudio first;
    first.path = firstPath;
    first.name = "music: first";
    first.beat = BeatGrid::Analysis{.bpm = 96};
    takes.adopt({.groupID = id,
                 .prompt = "warm lofi bed",
                 .lengthSec = 42,
                 .instrumental = true,
                 .sections = std::nullopt,
                 .first = first,
                 .clipID = kBedClip,
                 .duration = 5});
  }

  const MusicTakes::Group& group(const QString& id = "g1") { return takes.groups[id]; }
  const AudioClip& clip() { return store.state().audio.at(0); }
  bool settled(const QString& id = "g1") {
    return TestSupport::waitUntil([&] { return !takes.groups.value(id).isGenerating; }, 60000);
  }
};

TEST_F(MusicTakesTest, AdoptOpensTheFirstTakeWithoutTouchingTheDocument) {
  const qint64 revision = store.revision();
  QSignalSpy changed(&takes, &TakeStore::groupChanged);
  open();
  const MusicTakes::Group& g = group();
  EXPECT_EQ(g.basePrompt, "warm lofi bed");
  EXPECT_EQ(g.lengthSec, 42);
  ASSERT_EQ(g.items.size(), 1);
  EXPECT_EQ(g.takes, 1);
  EXPECT_EQ(g.items[0], (MusicTakes::Take{0, firstPath, "music: first", "warm lofi bed", 96, 5}));
  EXPECT_EQ(g.index, 0);
  EXPECT_EQ(g.clipID, kBedClip);
  EXPECT_FALSE(g.isGenerating || g.isKept || g.error);
  EXPECT_EQ(store.revision(), revision);
  EXPECT_EQ(changed.count(), 1);

  // The same id again replaces the group entirely.
  takes.groups["g1"].isKept = true;
  takes.groups["g1"].items.append(MusicTakes::Take{.variant = 4});
  open();
  EXPECT_EQ(group().items.size(), 1);
  EXPECT_FALSE(group().isKept);
}

// The clip keeps its window while the take is long enough, and is moved and
// shortened to fit a shorter one; a take of unreadable length leaves it.
TEST_F(MusicTakesTest, ACurrentTakeFitsTheClipsWindow) {
  const struct {
    const char* name;
    double takeSeconds;
    MusicTakes::Window window;
  } cases[] = {
      {"longer than the window", 90, {10, 30}},
      {"ends inside the window", 25, {10, 15}},
      {"ends before the window starts", 8, {7.9, 0.1}},
      {"length unreadable", 0, {10, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MusicTakes::Window w = MusicTakes::fitWindow({10, 30}, c.takeSeconds);
    EXPECT_NEAR(w.start, c.window.start, 1e-9);
    EXPECT_NEAR(w.duration, c.window.duration, 1e-9);

    // Through the store: selecting the take writes it into the clip as an
    // audition edit (no undo step) and nothing else of the clip changes.
    SetUp();
    open();
    MusicTakes::Group g = group();
    g.items.append(
        {1, dir.filePath("other.mp3"), "music: other", "p", std::nullopt, c.takeSeconds});
    g.takes = 2;
    takes.groups["g1"] = g;
    const AudioClip before = clip();
    const qsizetype undo = store.undoStack().size();
    const qint64 revision = store.revision();
    takes.select("g1", 1);
    AudioClip expected = before;
    expected.sourceURL = QUrl::fromLocalFile(dir.filePath("other.mp3"));
    expected.name = "music: other";
    expected.sourceStart = clip().sourceStart;
    expected.sourceDuration = clip().sourceDuration;
    EXPECT_EQ(clip(), expected);
    EXPECT_NEAR(clip().sourceStart, c.window.start, 1e-9);
    EXPECT_NEAR(clip().sourceDuration, c.window.duration, 1e-9);
    EXPECT_EQ(store.revision(), revision + 1);
    EXPECT_EQ(store.undoStack().size(), undo);
  }
}

// Variants 1, 2, 3 whatever take is current; a steer is added to the base
// prompt, never to the last steered one.
TEST_F(MusicTakesTest, TakesAreNewVariantsOfTheBasePrompt) {
  s.studio.answerAudio(12.0);
  open();
  const struct {
    const char* name;
    std::optional<QString> phrase;
    int selectFirst;  // the take made current before asking (2: the steered one)
    QString prompt;
  } steps[] = {
      {"another", std::nullopt, 0, "warm lofi bed"},
      {"no drums", "no drums or percussion", 0, "warm lofi bed, no drums or percussion"},
      {"darker", "darker and moodier", 2, "warm lofi bed, darker and moodier"},
  };
  int variant = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    takes.select("g1", step.selectFirst);
    takes.refine("g1", step.phrase);
    EXPECT_TRUE(group().isGenerating);
    ASSERT_TRUE(settled());
    ++variant;
    const MusicTakes::Group& g = group();
    ASSERT_FALSE(g.error) << g.error->toStdString();
    ASSERT_EQ(g.items.size(), variant + 1);
    const MusicTakes::Take& t = g.items.last();
    EXPECT_EQ(t.variant, variant);
    EXPECT_EQ(t.prompt, step.prompt);
    EXPECT_NEAR(t.duration, 12, 0.2);
    EXPECT_EQ(g.index, variant);
    EXPECT_EQ(g.takes, variant + 1);
    // The request carried the prompt and the group; the clip plays the take.
    const QJsonObject sent = s.studio.requests().last().json();
    EXPECT_EQ(sent.value("prompt").toString(), step.prompt);
    EXPECT_EQ(sent.value("takeGroup").toString(), "g1");
    EXPECT_EQ(clip().sourceURL, QUrl::fromLocalFile(t.path));
    EXPECT_EQ(clip().name, t.name);
    EXPECT_EQ(clip().timelineStart, 12);
  }
  EXPECT_EQ(s.studio.requests().size(), 3);
  EXPECT_EQ(store.undoStack().size(), 0);
}

TEST_F(MusicTakesTest, RefineWhileGeneratingAsksNothingMore) {
  s.studio.answerAudio(12.0, 500);
  open();
  takes.refine("g1", std::nullopt);
  const MusicTakes::Group busy = group();
  QSignalSpy changed(&takes, &TakeStore::groupChanged);
  takes.refine("g1", "darker and moodier");
  EXPECT_EQ(group(), busy);
  EXPECT_EQ(changed.count(), 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(s.studio.requests().size(), 1);
  EXPECT_EQ(group().items.size(), 2);
}

TEST_F(MusicTakesTest, AFailedTakeLeavesItsTextAndTheCurrentTake) {
  s.studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::jsonError200));
  open();
  const AudioClip before = clip();
  takes.refine("g1", std::nullopt);
  ASSERT_TRUE(settled());
  EXPECT_EQ(group().error, GenerationStandIn::faultText());
  EXPECT_EQ(group().items.size(), 1);
  EXPECT_EQ(group().index, 0);
  EXPECT_EQ(clip(), before);

  // The next attempt clears the error while it runs.
  s.studio.answerAudio(12.0);
  takes.refine("g1", std::nullopt);
  EXPECT_FALSE(group().error);
  ASSERT_TRUE(settled());
  EXPECT_EQ(group().items.size(), 2);
  EXPECT_EQ(group().items.last().variant, 1);  // the largest variant held, plus 1
}

// Keep, reopen and discard are one undo step each; select is none.
TEST_F(MusicTakesTest, KeepReopenAndDiscardAreOneUndoStepEach) {
  open();
  QSignalSpy removed(&takes, &TakeStore::groupRemoved);
  QSignalSpy all(&takes, &TakeStore::groupsChanged);
  const qsizetype undo = store.undoStack().size();

  // The clip made permanent and the kept take in the library, once, are
  // the one step.
  takes.keep("g1");
  EXPECT_FALSE(clip().isProvisional);
  EXPECT_TRUE(group().isKept);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store.state().library.size() == 1; }, 60000));
  const MediaAsset kept = store.state().library[0];
  EXPECT_EQ(kept.url, QUrl::fromLocalFile(firstPath));
  EXPECT_EQ(kept.name, "music: first");
  EXPECT_EQ(kept.duration, 5);
  EXPECT_TRUE(kept.hasAudio && !kept.hasVideo && !kept.isImage);
  TestSupport::pump(100);
  EXPECT_EQ(store.undoStack().size(), undo + 1);

  takes.reopen("g1");
  EXPECT_EQ(store.undoStack().size(), undo + 2);
  EXPECT_TRUE(clip().isProvisional);
  EXPECT_FALSE(group().isKept);
  takes.reopen("g1");  // not kept: nothing
  EXPECT_EQ(store.undoStack().size(), undo + 2);

  takes.keep("g1");
  EXPECT_EQ(store.undoStack().size(), undo + 3);
  EXPECT_EQ(store.state().library, QList<MediaAsset>{kept});  // the file is held already

  all.clear();
  takes.discard("g1");
  EXPECT_EQ(store.undoStack().size(), undo + 4);
  EXPECT_TRUE(store.state().audio.isEmpty());
  EXPECT_FALSE(takes.groups.contains("g1"));
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(0).toString(), "g1");
  EXPECT_EQ(all.count(), 1);
}

TEST_F(MusicTakesTest, ATakeAfterDiscardIsDropped) {
  s.studio.answerAudio(12.0, 300);
  open();
  takes.refine("g1", std::nullopt);
  takes.discard("g1");
  QSignalSpy changed(&takes, &TakeStore::groupChanged);
  // The same request again joins the one in flight: once it answers, the
  // dropped take has arrived too.
  AudioGen::MusicRequest same;
  same.prompt = "warm lofi bed";
  same.lengthSec = 42;
  same.variant = 1;
  same.takeGroup = "g1";
  const auto made = AudioGenFixtures::outcome(AudioGen::generateMusic(same, {}));
  ASSERT_TRUE(made.value);
  AudioGenFixtures::outcome(MusicTakes::duration(made.value->path));
  EXPECT_TRUE(TestSupport::staysFalse(
      [&] { return takes.groups.contains("g1") || changed.count() > 0; }, 300));
  EXPECT_EQ(s.studio.requests().size(), 1);
}

// A take that arrives after keep joins the group, but the kept clip and the
// current take stay as they were kept.
TEST_F(MusicTakesTest, ATakeAfterKeepJoinsButLeavesTheKeptClip) {
  s.studio.answerAudio(12.0, 300);
  open();
  takes.refine("g1", std::nullopt);
  takes.keep("g1");
  const AudioClip kept = clip();
  ASSERT_TRUE(settled());
  EXPECT_EQ(group().items.size(), 2);
  EXPECT_EQ(group().takes, 2);
  EXPECT_EQ(group().index, 0);
  EXPECT_TRUE(group().isKept);
  EXPECT_EQ(clip(), kept);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return store.state().library.size() == 1; }, 60000));
  EXPECT_EQ(store.state().library[0].url, QUrl::fromLocalFile(firstPath));

  // The new take can still be chosen; it plays as an audition edit.
  takes.select("g1", 1);
  EXPECT_EQ(clip().sourceURL, QUrl::fromLocalFile(group().items[1].path));
  EXPECT_FALSE(clip().isProvisional);
}

TEST_F(MusicTakesTest, OneGroupsChangeNamesItAndTheGroupsFollow) {
  open("g1");
  open("g2");
  QSignalSpy one(&takes, &TakeStore::groupChanged);
  QSignalSpy all(&takes, &TakeStore::groupsChanged);
  takes.select("g1", 0);  // current already: nothing
  EXPECT_EQ(one.count(), 0);
  takes.groups["g2"].items.append(MusicTakes::Take{.variant = 1, .duration = 50});
  takes.select("g2", 1);
  ASSERT_EQ(one.count(), 1);
  EXPECT_EQ(one.at(0).at(0).toString(), "g2");
  EXPECT_EQ(all.count(), 1);
  EXPECT_EQ(group("g2").takes, 2);
}

// A group lives for its document: loading another drops every group of
// every store, announced once.
TEST_F(MusicTakesTest, LoadingAnotherDocumentDropsEveryGroup) {
  VoiceTakes voice;
  VideoTakes video;
  voice.setStore(&store);
  video.setStore(&store);
  VoiceTakes::Group v;
  v.id = "v1";
  voice.put(v);
  VideoTakes::Group t;
  t.id = "t1";
  video.put(t);
  open("g1");
  open("g2");

  QSignalSpy music(&takes, &TakeStore::groupsChanged);
  QSignalSpy musicRemoved(&takes, &TakeStore::groupRemoved);
  QSignalSpy voices(&voice, &TakeStore::groupsChanged);
  QSignalSpy videos(&video, &TakeStore::groupsChanged);
  store.load(ProjectState{});
  EXPECT_TRUE(takes.groups.isEmpty());
  EXPECT_TRUE(voice.groups.isEmpty());
  EXPECT_TRUE(video.groups.isEmpty());
  EXPECT_EQ(music.count(), 1);
  EXPECT_EQ(voices.count(), 1);
  EXPECT_EQ(videos.count(), 1);
  EXPECT_EQ(musicRemoved.count(), 0);

  store.load(ProjectState{});  // nothing left to drop: no signal
  EXPECT_EQ(music.count(), 1);
}

TEST_F(MusicTakesTest, DurationReadsTheFileOrAnswersZero) {
  EXPECT_NEAR(*AudioGenFixtures::outcome(MusicTakes::duration(firstPath)).value, 5, 0.2);
  EXPECT_EQ(*AudioGenFixtures::outcome(MusicTakes::duration(dir.filePath("missing.mp3"))).value, 0);
  QFile text(dir.filePath("notes.mp3"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a sound at all");
  text.close();
  EXPECT_EQ(*AudioGenFixtures::outcome(MusicTakes::duration(text.fileName())).value, 0);
}

TEST_F(MusicTakesTest, TheVerbsSendTheirEvents) {
  StandInBackend analytics;
  analytics.useAsAnalytics();
  QorAnalytics::testing::reset();
  QorAnalytics::setup();
  ASSERT_TRUE(QorAnalytics::isConfigured());
  const auto events = [&](const QString& name) { return analytics.analyticsEvents(name); };
  s.studio.answerAudio(12.0);
  open();
  takes.refine("g1", std::nullopt);
  ASSERT_TRUE(settled());
  takes.select("g1", 0);
  takes.keep("g1");
  takes.discard("g1");
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return events("music_take_discarded").size() == 1; }, 60000));
  EXPECT_EQ(events("music_take_discarded")[0].value("takes").toInt(), 2);
  ASSERT_EQ(events("music_take_generated").size(), 1);
  EXPECT_EQ(events("music_take_generated")[0].value("variant").toInt(), 1);
  ASSERT_EQ(events("music_take_selected").size(), 1);
  EXPECT_EQ(events("music_take_selected")[0].value("index").toInt(), 0);
  ASSERT_EQ(events("music_take_kept").size(), 1);
  EXPECT_EQ(events("music_take_kept")[0].value("takes").toInt(), 2);
  EXPECT_EQ(events("music_take_kept")[0].value("index").toInt(), 0);
  QorAnalytics::testing::reset();
}

}  // namespace
