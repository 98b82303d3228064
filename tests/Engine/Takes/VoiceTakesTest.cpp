// The voice take store over a real project store, its takes read by the
// generation client against the stand-in sound studio: the silencing
// envelope, the settings moves, fresh reads and voice switches, the A/B
// switch of a spoken-line fix, the undo steps of keep, reopen and discard,
// and takes that arrive late. The timeline checker looks at every document
// the store publishes.

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using AudioGenFixtures::Studio;

const QUuid kOriginal = QUuid::fromString(QStringLiteral("{0b6c1b0e-1f55-4a3c-8d0e-6a3b5f1e2c01}"));
const QUuid kFix = QUuid::fromString(QStringLiteral("{0b6c1b0e-1f55-4a3c-8d0e-6a3b5f1e2c02}"));
const QUuid kLine = QUuid::fromString(QStringLiteral("{0b6c1b0e-1f55-4a3c-8d0e-6a3b5f1e2c03}"));

const QList<GainPoint> kFormerEnvelope{{0, 0.9, "linear"}, {20, 0.6, "linear"}};

AudioClip voiceClip(const QUuid& id, double start, double length, qint64 track,
                    const QString& path) {
  AudioClip a;
  a.id = id;
  a.name = QFileInfo(path).fileName();
  a.sourceURL = QUrl::fromLocalFile(path);
  a.sourceDuration = length;
  a.timelineStart = start;
  a.track = track;
  return a;
}

struct VoiceTakesTest : ::testing::Test {
  Studio s;
  QTemporaryDir dir;
  ProjectStore store;
  VoiceTakes takes;
  QString firstPath;
  std::optional<EditFixtures::CheckEveryStep> checked;

  void SetUp() override {
    takes.setStore(&store);
    firstPath = dir.filePath("line.mp3");
    QFile f(firstPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray mp3 = GenerationStandIn::mp3(2.0);
    ASSERT_FALSE(mp3.isEmpty()) << "needs the ffmpeg program";
    f.write(mp3);
    f.close();
    load(std::nullopt);
  }

  // The interview on A1 (0...20 s, volume 0.8, `former` its envelope before
  // the fix), the fix of 5...7 s on A2 silencing it there, and a narration
  // line at 30 s on A1; both generated clips provisional.
  void load(const std::optional<QList<GainPoint>>& former) {
    checked.reset();
    ProjectState doc;
    AudioClip original = voiceClip(kOriginal, 0, 20, 0, dir.filePath("interview.wav"));
    original.volume = 0.8;
    original.gain = VoiceTakes::silencingGain(5, 7, original);
    AudioClip fix = voiceClip(kFix, 5, 2, 1, firstPath);
    fix.isProvisional = true;
    AudioClip line = voiceClip(kLine, 30, 2, 0, firstPath);
    line.isProvisional = true;
    line.fadeIn = line.fadeOut = 0.05;
    doc.audio = {original, fix, line};
    doc.audioTrackCount = 2;
    store.load(doc);
    takes.groups.clear();
    openPatch(former);
    openNarration();
    checked.emplace(store);
  }

  void openPatch(const std::optional<QList<GainPoint>>& former,
                 std::optional<double> speed = std::nullopt) {
    VoiceTakes::Opening o;
    o.groupID = "patch";
    o.kind = VoiceTakes::Kind::patch;
    o.script = "We shipped it on Tuesday.";
    o.voiceId = "voice-ana";
    o.voiceName = "Ana";
    o.first.path = firstPath;
    o.clipID = kFix;
    o.duration = 2;
    o.speed = speed;
    o.previousText = "Here is the thing.";
    o.originalItemID = kOriginal;
    o.patchStart = 5;
    o.patchEnd = 7;
    o.savedGain = former;
    o.hadGain = former.has_value();
    takes.adopt(o);
  }
  void openNarration(std::optional<double> speed = std::nullopt) {
    VoiceTakes::Opening o;
    o.groupID = "line";
    o.script = "Three weeks later, the lab was empty.";
    o.voiceId = "standin-narrator";
    o.voiceName = "Nora";
    o.first.path = firstPath;
    o.clipID = kLine;
    o.duration = 2;
    o.speed = speed;
    takes.adopt(o);
  }

  const VoiceTakes::Group& group(const QString& id) { return takes.groups[id]; }
  const AudioClip& clip(const QUuid& id) {
    for (const AudioClip& a : store.state().audio)
      if (a.id == id) return a;
    ADD_FAILURE() << "no clip " << id.toString().toStdString();
    static const AudioClip none;
    return none;
  }
  bool settled(const QString& id) {
    return TestSupport::waitUntil([&] { return !takes.groups.value(id).isGenerating; }, 60000);
  }
  QJsonObject lastRequest() const { return s.studio.requests().last().json(); }
};

TEST(VoiceTakesSilencing, TheEnvelopeSilencesTheSpanWithShortRamps) {
  const auto point = [](double t, double level, const char* curve) {
    return GainPoint{t, level, QString::fromUtf8(curve)};
  };
  struct Case {
    const char* name;
    double volume;
    double start, end;  // timeline seconds; the clip spans 10...30 s
    QList<GainPoint> points;
  };
  const Case cases[] = {
      {"inside the clip",
       1,
       15,
       17,
       {point(0, 1, "hold"), point(4.97, 1, "linear"), point(5, 0, "hold"), point(7, 0, "linear"),
        point(7.03, 1, "hold"), point(20, 1, "hold")}},
      {"from the clip's start",
       0.5,
       8,
       12,
       {point(0, 0.5, "hold"), point(0, 0, "hold"), point(2, 0, "linear"), point(2.03, 0.5, "hold"),
        point(20, 0.5, "hold")}},
      {"past the clip's end",
       1,
       25,
       40,
       {point(0, 1, "hold"), point(14.97, 1, "linear"), point(15, 0, "hold"),
        point(20, 0, "linear"), point(20, 1, "hold")}},
      {"a volume of 2 holds at 1.5",
       2,
       15,
       17,
       {point(0, 1.5, "hold"), point(4.97, 1.5, "linear"), point(5, 0, "hold"),
        point(7, 0, "linear"), point(7.03, 1.5, "hold"), point(20, 1.5, "hold")}},
      {"a negative volume is silence",
       -1,
       15,
       17,
       {point(0, 0, "hold"), point(4.97, 0, "linear"), point(5, 0, "hold"), point(7, 0, "linear"),
        point(7.03, 0, "hold"), point(20, 0, "hold")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioClip a = voiceClip(QUuid::createUuid(), 10, 20, 0, "/a.wav");
    a.volume = c.volume;
    a.gain = kFormerEnvelope;  // never carried over
    const QList<GainPoint> got = VoiceTakes::silencingGain(c.start, c.end, a);
    ASSERT_EQ(got.size(), c.points.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got[i].t, c.points[i].t, 1e-9);
      EXPECT_EQ(got[i].level, c.points[i].level);
      EXPECT_EQ(got[i].curve, c.points[i].curve);
    }
  }
}

TEST_F(VoiceTakesTest, AdoptOpensOneTakeWithoutTouchingTheDocument) {
  const qint64 revision = store.revision();
  QSignalSpy changed(&takes, &TakeStore::groupChanged);
  openPatch(kFormerEnvelope, 0.9);
  const VoiceTakes::Group& g = group("patch");
  EXPECT_EQ(g.kind, VoiceTakes::Kind::patch);
  ASSERT_EQ(g.items.size(), 1);
  EXPECT_EQ(g.takes, 1);
  EXPECT_EQ(g.items[0],
            (VoiceTakes::Take{0, firstPath, "We shipped it on Tuesday.", "voice-ana", "Ana", 2}));
  EXPECT_EQ(g.index, 0);
  EXPECT_EQ(g.clipID, kFix);
  EXPECT_EQ(g.speed, 0.9);
  EXPECT_FALSE(g.stability || g.style || g.error);
  EXPECT_FALSE(g.isGenerating || g.isKept || g.showingOriginal);
  EXPECT_EQ(g.savedGain, kFormerEnvelope);
  EXPECT_TRUE(g.hadGain);
  EXPECT_TRUE(g.createdAt.isValid());
  EXPECT_EQ(store.revision(), revision);
  EXPECT_EQ(changed.count(), 1);
}

// Every further take is a fresh read (a new variant), current on the clip
// as an audition edit; a voice switch reads in the new voice; a request
// while one runs is refused and asks nothing.
TEST_F(VoiceTakesTest, FurtherTakesAreFreshReadsOnTheClip) {
  s.studio.answerAudio(3.0, 300);
  const qsizetype undo = store.undoStack().size();
  EXPECT_EQ(takes.generateAnother("line"), std::nullopt);
  EXPECT_TRUE(group("line").isGenerating);
  EXPECT_EQ(takes.switchVoice("line", "standin-deep", "Mara"), VoiceTakes::kGenerating);
  EXPECT_EQ(group("line").voiceId, "standin-narrator");  // the refused edit is dropped
  ASSERT_TRUE(settled("line"));
  EXPECT_EQ(s.studio.requests().size(), 1);
  QJsonObject sent = lastRequest();
  EXPECT_EQ(sent.value("text").toString(), "Three weeks later, the lab was empty.");
  EXPECT_EQ(sent.value("voiceId").toString(), "standin-narrator");
  EXPECT_EQ(sent.value("model").toString(), "eleven_multilingual_v2");
  EXPECT_FALSE(sent.contains("speed"));

  ASSERT_EQ(group("line").items.size(), 2);
  const VoiceTakes::Take second = group("line").items[1];
  EXPECT_EQ(second.variant, 1);
  EXPECT_NEAR(second.duration, 3, 0.1);
  EXPECT_EQ(group("line").index, 1);
  EXPECT_EQ(clip(kLine).sourceURL, QUrl::fromLocalFile(second.path));
  EXPECT_EQ(clip(kLine).sourceStart, 0);
  EXPECT_EQ(clip(kLine).sourceDuration, second.duration);
  EXPECT_EQ(clip(kLine).timelineStart, 30);  // its place and sound settings stay
  EXPECT_EQ(clip(kLine).fadeIn, 0.05);

  EXPECT_EQ(takes.switchVoice("line", "standin-deep", "Mara"), std::nullopt);
  ASSERT_TRUE(settled("line"));
  EXPECT_EQ(lastRequest().value("voiceId").toString(), "standin-deep");
  ASSERT_EQ(group("line").items.size(), 3);
  EXPECT_EQ(group("line").items[2].variant, 2);
  EXPECT_EQ(group("line").items[2].voiceName, "Mara");
  EXPECT_EQ(group("line").voiceName, "Mara");
  EXPECT_EQ(store.undoStack().size(), undo);  // takes are auditions
  EXPECT_EQ(takes.generateAnother("nope"), VoiceTakes::kNoGroup);
}

// A take in a voice whose cloning consent was withdrawn is never asked for:
// neither a further read, a refinement, nor a switch to it. The sentence is
// the answer and the group's error; the group keeps its voice.
TEST_F(VoiceTakesTest, AVoiceWhoseConsentWasWithdrawnSpeaksNoMoreTakes) {
  s.studio.answerAudio(2.0);
  QStringList withdrawn{"voice-ana"};
  takes.isWithdrawn = [&](const QString& id) { return withdrawn.contains(id); };
  const QString refusal = QStringLiteral(
      "Consent to voice cloning was withdrawn in Settings, so the cloned voice \"Ana\" can't "
      "speak any more.");
  EXPECT_EQ(takes.generateAnother("patch"), refusal);
  EXPECT_EQ(takes.refine("patch", VoiceTakes::refinements().first()), refusal);
  EXPECT_FALSE(group("patch").isGenerating);
  EXPECT_EQ(group("patch").error, refusal);
  EXPECT_EQ(group("patch").speed, std::nullopt);  // the refused move is dropped
  EXPECT_EQ(takes.switchVoice("line", "voice-ana", "Ana"), refusal);
  EXPECT_EQ(group("line").voiceId, "standin-narrator");
  EXPECT_TRUE(s.studio.requests().isEmpty());

  // Another voice for the fix still reads.
  EXPECT_EQ(takes.switchVoice("patch", "standin-narrator", "Nora"), std::nullopt);
  ASSERT_TRUE(settled("patch"));
  EXPECT_EQ(lastRequest().value("voiceId").toString(), "standin-narrator");
  EXPECT_FALSE(group("patch").error.has_value());
}

TEST_F(VoiceTakesTest, RefinementsMoveTheSettingsOfTheNextRead) {
  s.studio.answerAudio(2.0);
  const auto move = [](const char* label) {
    for (const VoiceTakes::Refinement& r : VoiceTakes::refinements())
      if (r.label == QLatin1String(label)) return r;
    ADD_FAILURE() << label;
    return VoiceTakes::Refinement{};
  };
  struct Case {
    const char* name;
    std::optional<double> speed;
    const char* label;
    double expectSpeed;
    std::optional<double> stability, style;
  };
  const Case cases[] = {
      {"slower from the default", std::nullopt, "Slower", 0.92, std::nullopt, std::nullopt},
      {"faster holds at 1.2", 1.15, "Faster", 1.2, std::nullopt, std::nullopt},
      {"slower holds at 0.7", 0.72, "Slower", 0.7, std::nullopt, std::nullopt},
      {"a flatter read", std::nullopt, "Flatter read", 1.0, 0.85, 0},
      {"a flatter read holds the speed", 1.3, "Flatter read", 1.2, 0.85, 0},
      {"warmer", 1.0, "Warmer", 0.98, 0.35, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openNarration(c.speed);
    EXPECT_EQ(takes.refine("line", move(c.label)), std::nullopt);
    const VoiceTakes::Group& g = group("line");
    ASSERT_TRUE(g.speed);
    EXPECT_NEAR(*g.speed, c.expectSpeed, 1e-9);
    EXPECT_EQ(g.stability, c.stability);
    EXPECT_EQ(g.style, c.style);
    ASSERT_TRUE(settled("line"));
    const QJsonObject sent = lastRequest();
    EXPECT_NEAR(sent.value("speed").toDouble(), c.expectSpeed, 1e-9);
    EXPECT_EQ(sent.contains("stability"), c.stability.has_value());
    EXPECT_EQ(group("line").items.size(), 2);
  }
}

TEST_F(VoiceTakesTest, AFailedReadLeavesItsTextAndTheTakes) {
  s.studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::jsonError200));
  EXPECT_EQ(takes.refine("line", VoiceTakes::refinements()[1]), std::nullopt);
  ASSERT_TRUE(settled("line"));
  const VoiceTakes::Group& g = group("line");
  ASSERT_TRUE(g.error);
  EXPECT_TRUE(g.error->contains(GenerationStandIn::faultText())) << g.error->toStdString();
  EXPECT_EQ(g.items.size(), 1);
  EXPECT_NEAR(*g.speed, 0.92, 1e-9);  // the move stays for the next read
  EXPECT_EQ(clip(kLine).sourceURL, QUrl::fromLocalFile(firstPath));
}

TEST_F(VoiceTakesTest, SelectIsAnAuditionAndIgnoresTheCurrentAndOutOfRange) {
  VoiceTakes::Group g = group("line");
  g.items.append({4, dir.filePath("short.mp3"), g.script, g.voiceId, g.voiceName, 0.02});
  g.takes = 2;
  takes.put(g);
  const qsizetype undo = store.undoStack().size();
  qint64 revision = store.revision();
  for (const int ignored : {0, -1, 2}) {
    takes.select("line", ignored);
    EXPECT_EQ(store.revision(), revision) << ignored;
  }
  takes.select("line", 1);
  EXPECT_EQ(group("line").index, 1);
  EXPECT_EQ(store.revision(), revision + 1);
  EXPECT_EQ(store.undoStack().size(), undo);
  EXPECT_EQ(clip(kLine).sourceDuration, 0.1);  // a take under 0.1 s
}

// The A/B switch plays the original against the fix as auditions; twice
// is where it started. A narration line has no original.
TEST_F(VoiceTakesTest, TheABSwitchPlaysTheOriginalAgainstTheFix) {
  const AudioClip fixBefore = clip(kFix);
  const AudioClip originalBefore = clip(kOriginal);
  const qsizetype undo = store.undoStack().size();
  const qint64 revision = store.revision();

  EXPECT_EQ(takes.toggleAB("patch"), std::nullopt);
  EXPECT_TRUE(group("patch").showingOriginal);
  EXPECT_TRUE(clip(kFix).isMuted);
  EXPECT_EQ(clip(kOriginal).gain, std::nullopt);  // it had no envelope before the fix
  EXPECT_EQ(store.revision(), revision + 1);

  EXPECT_EQ(takes.toggleAB("patch"), std::nullopt);
  EXPECT_FALSE(group("patch").showingOriginal);
  EXPECT_EQ(clip(kFix), fixBefore);
  EXPECT_EQ(clip(kOriginal), originalBefore);
  EXPECT_EQ(store.undoStack().size(), undo);

  const ProjectState narrated = store.state();
  EXPECT_EQ(takes.toggleAB("line"), VoiceTakes::kNarrationAB);
  EXPECT_EQ(store.state(), narrated);
  EXPECT_FALSE(group("line").showingOriginal);
}

TEST_F(VoiceTakesTest, KeepOnTheOriginalSwitchesToTheFixFirst) {
  load(kFormerEnvelope);
  const AudioClip originalFixed = clip(kOriginal);
  ASSERT_EQ(takes.toggleAB("patch"), std::nullopt);
  EXPECT_EQ(clip(kOriginal).gain, kFormerEnvelope);
  const qsizetype undo = store.undoStack().size();
  takes.keep("patch");
  EXPECT_TRUE(group("patch").isKept);
  EXPECT_FALSE(group("patch").showingOriginal);
  EXPECT_FALSE(clip(kFix).isMuted);
  EXPECT_FALSE(clip(kFix).isProvisional);
  EXPECT_EQ(clip(kOriginal).gain, originalFixed.gain);
  EXPECT_EQ(store.undoStack().size(), undo + 1);
}

// Keep, reopen and discard are one undo step each; reopen needs a kept
// group; discarding a fix removes it and gives the original its former
// envelope back, or none.
TEST_F(VoiceTakesTest, KeepReopenAndDiscardAreOneUndoStepEach) {
  const struct {
    const char* name;
    std::optional<QList<GainPoint>> former;
  } cases[] = {{"no former envelope", std::nullopt}, {"a former envelope", kFormerEnvelope}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.former);
    const qsizetype undo = store.undoStack().size();
    takes.reopen("patch");  // not kept: nothing
    EXPECT_EQ(store.undoStack().size(), undo);
    takes.keep("patch");
    EXPECT_FALSE(clip(kFix).isProvisional);
    EXPECT_EQ(store.undoStack().size(), undo + 1);
    takes.reopen("patch");
    EXPECT_FALSE(group("patch").isKept);
    EXPECT_TRUE(clip(kFix).isProvisional);
    EXPECT_EQ(store.undoStack().size(), undo + 2);
    takes.keep("patch");
    QSignalSpy removed(&takes, &TakeStore::groupRemoved);
    takes.discard("patch");
    EXPECT_EQ(store.undoStack().size(), undo + 4);
    EXPECT_FALSE(takes.groups.contains("patch"));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(store.state().audio.size(), 2);
    EXPECT_EQ(clip(kOriginal).gain, c.former);
    EXPECT_TRUE(clip(kLine).isProvisional);  // the other group's clip stays
  }
  takes.discard("line");
  EXPECT_EQ(store.state().audio.size(), 1);
}

TEST_F(VoiceTakesTest, WithoutAProjectStoreTheVerbsChangeNothing) {
  takes.store = nullptr;
  const ProjectState before = store.state();
  takes.keep("patch");
  takes.discard("patch");
  EXPECT_EQ(takes.toggleAB("patch"), std::nullopt);
  EXPECT_EQ(store.state(), before);
  EXPECT_TRUE(takes.groups.contains("patch"));
  EXPECT_FALSE(group("patch").isKept || group("patch").showingOriginal);
}

// A take that arrives after keep joins the group, but the kept clip plays
// on; after discard it is dropped.
TEST_F(VoiceTakesTest, ALateTakeNeverReplacesAKeptClipAndADiscardDropsIt) {
  s.studio.answerAudio(3.0, 300);
  ASSERT_EQ(takes.generateAnother("line"), std::nullopt);
  ASSERT_EQ(takes.generateAnother("patch"), std::nullopt);
  takes.keep("line");
  takes.discard("patch");
  const ProjectState kept = store.state();
  ASSERT_TRUE(settled("line"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return s.studio.requests().size() == 2; }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(group("line").items.size(), 2);
  EXPECT_EQ(group("line").index, 0);
  EXPECT_TRUE(group("line").isKept);
  EXPECT_EQ(store.state(), kept);
  EXPECT_FALSE(takes.groups.contains("patch"));
}

}  // namespace
