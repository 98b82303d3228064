// The voice-enhancement store over a real project store, its excerpts cut
// by the excerpt writer and isolated by the audio client against the
// stand-in sound studio: opening a group (and joining or reusing it), the
// strengths and their blends, A/B, keep and discard as undo steps, the disk
// guard, and renders that arrive after the user moved on.

#include "Engine/Generation/AudioExcerpt.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>

namespace {

using AudioGenFixtures::Studio;

const QUuid kEnhancedClip =
    QUuid::fromString(QStringLiteral("{5d7a1c00-0000-4000-8000-00000000e001}"));

struct EnhanceTakesTest : ::testing::Test {
  Studio s;
  QTemporaryDir dir;
  ProjectStore store;
  EnhanceTakes takes;
  QString recording;
  std::shared_ptr<std::atomic<int>> blends = std::make_shared<std::atomic<int>>(0);
  bool refuseDisk = false;
  // Studio renders held by the test: each resolves when answered.
  QList<std::shared_ptr<std::optional<QString>>> studioAnswers;

  void SetUp() override {
    takes.setStore(&store);
    recording = dir.filePath("interview.wav");
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=220:duration=6", "-c:a", "pcm_s16le", recording}))
        << "needs the ffmpeg program";
    AudioExcerpt::seams().folder = dir.filePath("excerpts");
    QDir().mkpath(AudioExcerpt::seams().folder);
    AudioExcerpt::seams().ensureWritable = [this](const QString&, qint64 bytes) {
      if (refuseDisk) throw DiskGuard::Failure::outOfSpace(1000, bytes);
    };
    EnhanceTakes::Services& services = takes.services();
    const auto write = services.blend;
    services.blend = [write, n = blends](const AudioRangeWriter::Blend& b, const QString& out,
                                         const CancelFlag& c) {
      ++*n;
      return write(b, out, c);
    };
    s.studio.answerAudio(4.0);
    ProjectState doc;
    AudioClip a;
    a.id = kEnhancedClip;
    a.name = QStringLiteral("interview.wav");
    a.sourceURL = QUrl::fromLocalFile(recording);
    a.sourceStart = 1.0;
    a.sourceDuration = 4.0;
    a.timelineStart = 10;
    doc.audio.append(a);
    store.load(doc);
  }
  void TearDown() override { AudioExcerpt::seams() = {}; }

  const AudioClip& clip() const { return store.state().audio.at(0); }
  int isolations() const {
    int n = 0;
    for (const auto& r : s.studio.requests()) n += GenerationStandIn::action(r) == "isolate";
    return n;
  }
  QString open() {
    const auto result = AudioGenFixtures::outcome(takes.enhanceGroup(kEnhancedClip, {}));
    EXPECT_TRUE(result.value && result.value->groupID) << "no group";
    return result.value && result.value->groupID ? *result.value->groupID : QString();
  }
  bool idle(const QString& id) {
    return TestSupport::waitUntil([&] {
      const auto g = takes.groups.constFind(id);
      return g == takes.groups.cend() || (!g->isWorking && !g->isRendering);
    });
  }
};

TEST_F(EnhanceTakesTest, EnhanceOpensOneGroupAndSwapsTheCleanVoiceIn) {
  QStringList posted;
  const auto token = NotificationHub::shared().addObserver(
      QStringLiteral("qor.enhanceAudition"), [&](const QVariant& v) { posted << v.toString(); });
  const QString id = open();
  ASSERT_FALSE(id.isEmpty());
  const EnhanceTakes::Group g = takes.groups.value(id);
  EXPECT_EQ(g.originalPath, recording);
  EXPECT_EQ(g.originalStart, 1.0);
  EXPECT_EQ(g.strength, 1.0);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), g.isolatedPath);
  EXPECT_EQ(clip().sourceStart, 0);
  EXPECT_EQ(clip().sourceDuration, 4.0);  // timing unchanged
  EXPECT_EQ(clip().timelineStart, 10);
  EXPECT_EQ(store.undoStack().size(), 1);
  EXPECT_EQ(isolations(), 1);

  // Again: the same group, announced again, no new work.
  const auto again = AudioGenFixtures::outcome(takes.enhanceGroup(kEnhancedClip, {}));
  EXPECT_EQ(again.value->groupID, id);
  EXPECT_EQ(isolations(), 1);
  EXPECT_EQ(store.undoStack().size(), 1);
  EXPECT_EQ(posted, QStringList({id, id}));
  EXPECT_EQ(takes.groupID(kEnhancedClip), QUuid::fromString(id));

  const auto unknown = AudioGenFixtures::outcome(takes.enhance(QUuid::createUuid()));
  EXPECT_EQ(unknown.value, std::optional<std::optional<QString>>(EnhanceTakes::kNoAudioItem));
  NotificationHub::shared().removeObserver(token);

  // Another document drops the group.
  store.load(ProjectState{});
  EXPECT_TRUE(takes.groups.isEmpty());
}

TEST_F(EnhanceTakesTest, TwoEnhancesAtOnceMakeOneRequestAndOneGroup) {
  AudioGenFixtures::Running<EnhanceTakes::Outcome> first(takes.enhanceGroup(kEnhancedClip, {}));
  EXPECT_TRUE(takes.isEnhancing(kEnhancedClip));
  AudioGenFixtures::Running<EnhanceTakes::Outcome> second(takes.enhanceGroup(kEnhancedClip, {}));
  ASSERT_TRUE(first.wait() && second.wait());
  ASSERT_TRUE(first.out.value && first.out.value->groupID);
  EXPECT_EQ(second.out.value->groupID, first.out.value->groupID)
      << second.out.value->failure.value_or("no failure").toStdString();
  EXPECT_EQ(isolations(), 1);
  EXPECT_EQ(takes.groups.size(), 1);
  EXPECT_EQ(QDir(AudioExcerpt::seams().folder).entryList(QDir::Files).size(), 1);
  EXPECT_FALSE(takes.isEnhancing(kEnhancedClip));
}

TEST_F(EnhanceTakesTest, StrengthsPlayTheCleanVoiceOrABlendRenderedOnce) {
  const QString id = open();
  const QString clean = takes.groups.value(id).isolatedPath;
  const qint64 before = store.undoStack().size();

  takes.setStrength(id, 0.999);  // the clean voice, at once
  EXPECT_EQ(clip().sourceURL.toLocalFile(), clean);
  EXPECT_FALSE(takes.groups.value(id).isWorking);

  takes.setStrength(id, 0.998);
  EXPECT_TRUE(takes.groups.value(id).isWorking);
  // While it blends, another strength and the A/B switch are ignored.
  takes.setStrength(id, 0.35);
  takes.toggleAB(id);
  EXPECT_EQ(takes.groups.value(id).strength, 0.998);
  EXPECT_FALSE(takes.groups.value(id).showingOriginal);
  ASSERT_TRUE(idle(id));
  EXPECT_TRUE(clip().sourceURL.toLocalFile().endsWith(QStringLiteral("-mix100.m4a")));
  EXPECT_EQ(*blends, 1);

  takes.setStrength(id, 0.65);
  ASSERT_TRUE(idle(id));
  const QString natural = clip().sourceURL.toLocalFile();
  EXPECT_TRUE(natural.endsWith(QStringLiteral("-mix65.m4a")));
  takes.setStrength(id, 1.0);
  takes.setStrength(id, 0.65);  // on disk already: at once, no render
  EXPECT_EQ(clip().sourceURL.toLocalFile(), natural);
  EXPECT_EQ(*blends, 2);

  // A/B: the untouched recording at its own start, then back.
  takes.toggleAB(id);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), recording);
  EXPECT_EQ(clip().sourceStart, 1.0);
  takes.toggleAB(id);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), natural);
  EXPECT_EQ(clip().sourceStart, 0);
  EXPECT_EQ(store.undoStack().size(), before);  // auditions only

  // Studio without a studio file: the clean voice, strength 2.
  takes.setStrength(id, 2.0);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), clean);
  EXPECT_EQ(takes.groups.value(id).strength, 2.0);
}

TEST_F(EnhanceTakesTest, AFullDiskFailsTheBlendBeforeRendering) {
  const QString id = open();
  const QString clean = clip().sourceURL.toLocalFile();
  refuseDisk = true;
  takes.setStrength(id, 0.35);
  ASSERT_TRUE(idle(id));
  const EnhanceTakes::Group g = takes.groups.value(id);
  EXPECT_EQ(*blends, 0);
  ASSERT_TRUE(g.error);
  EXPECT_EQ(*g.error, DiskGuard::Failure::outOfSpace(1000, 64000).message());
  EXPECT_EQ(g.strength, 0.35);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), clean);
  // Keep never commits the blend that is not on disk.
  const qint64 steps = store.undoStack().size();
  takes.keep(id);
  ASSERT_TRUE(idle(id));
  EXPECT_EQ(store.undoStack().size(), steps);
  EXPECT_FALSE(takes.groups.value(id).isKept);
}

TEST_F(EnhanceTakesTest, KeepCommitsTheBlendAsOneStepAndDiscardRestores) {
  StandInBackend analytics;
  analytics.useAsAnalytics();
  QorAnalytics::testing::reset();
  QorAnalytics::setup();
  const auto events = [&](const QString& name) { return analytics.analyticsEvents(name); };
  const QString id = open();
  takes.setStrength(id, 0.35);
  // Kept while the blend renders: committed once it is written.
  takes.keep(id);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return takes.groups.value(id).isKept; }));
  EXPECT_TRUE(clip().sourceURL.toLocalFile().endsWith(QStringLiteral("-mix35.m4a")));
  EXPECT_TRUE(QFileInfo(clip().sourceURL.toLocalFile()).size() > 0);
  EXPECT_EQ(store.undoStack().size(), 2);  // the swap, the keep
  ASSERT_TRUE(TestSupport::waitUntil([&] { return events("enhance_kept").size() == 1; }));
  EXPECT_EQ(events("enhance_kept")[0].value("strength").toDouble(), 0.35);

  takes.discard(id);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), recording);
  EXPECT_EQ(clip().sourceStart, 1.0);
  EXPECT_EQ(store.undoStack().size(), 3);
  EXPECT_TRUE(takes.groups.isEmpty());
  QorAnalytics::testing::reset();
}

TEST_F(EnhanceTakesTest, ALateStudioRenderChangesNothingOnceTheUserMovedOn) {
  // The studio renders are held until the test answers them.
  takes.services().restudio = [this](QString, QString, CancelFlag) -> QCoro::Task<Result<QString>> {
    auto answer = std::make_shared<std::optional<QString>>();
    studioAnswers.append(answer);
    while (!answer->has_value()) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return **answer;
  };
  const QString studioFile = dir.filePath("studio.mp3");
  QFile::copy(recording, studioFile);

  // Discarded while rendering: the late take is dropped.
  QString id = open();
  takes.renderStudio(id, QStringLiteral("voice-1"));
  EXPECT_TRUE(takes.groups.value(id).isRendering);
  takes.discard(id);
  const qint64 steps = store.undoStack().size();
  ASSERT_EQ(studioAnswers.size(), 1);
  *studioAnswers[0] = studioFile;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return studioAnswers[0].use_count() == 1; }));
  EXPECT_TRUE(takes.groups.isEmpty());
  EXPECT_EQ(clip().sourceURL.toLocalFile(), recording);
  EXPECT_EQ(store.undoStack().size(), steps);

  // Another strength chosen while rendering: the file is kept for later,
  // the clip keeps the chosen sound.
  id = open();
  const QString clean = clip().sourceURL.toLocalFile();
  takes.renderStudio(id, QStringLiteral("voice-1"));
  takes.setStrength(id, 0.999);
  *studioAnswers[1] = studioFile;
  ASSERT_TRUE(idle(id));
  EXPECT_EQ(takes.groups.value(id).studioPath, studioFile);
  EXPECT_EQ(takes.groups.value(id).strength, 0.999);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), clean);
  // Asked again, the studio file plays at once.
  takes.renderStudio(id, QStringLiteral("another voice"));
  EXPECT_EQ(clip().sourceURL.toLocalFile(), studioFile);
  EXPECT_EQ(studioAnswers.size(), 2);

  // Left alone, a studio render swaps in.
  takes.setStrength(id, 1.0);
  EnhanceTakes::Group g = takes.groups.value(id);
  g.studioPath.reset();
  takes.groups.insert(id, g);
  takes.renderStudio(id, QStringLiteral("voice-1"));
  *studioAnswers[2] = studioFile;
  ASSERT_TRUE(idle(id));
  EXPECT_EQ(takes.groups.value(id).strength, 2.0);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), studioFile);
}

// A cloned voice whose consent was withdrawn re-voices nothing, and a studio
// file made in it before is not selected either; the card shows why.
TEST_F(EnhanceTakesTest, AWithdrawnVoiceRendersNoStudio) {
  int renders = 0;
  takes.services().restudio = [&](QString path, QString,
                                  CancelFlag) -> QCoro::Task<Result<QString>> {
    ++renders;
    co_return path;
  };
  QStringList withdrawn{"voice-1"};
  takes.services().withdrawn = [&](const QString& id) { return withdrawn.contains(id); };
  const QString id = open();
  const QString clean = clip().sourceURL.toLocalFile();
  takes.renderStudio(id, QStringLiteral("voice-1"));
  EXPECT_FALSE(takes.groups.value(id).isRendering);
  EXPECT_EQ(takes.groups.value(id).error,
            "Consent to voice cloning was withdrawn in Settings, so this cloned voice can't speak "
            "any more.");
  EXPECT_EQ(renders, 0);

  // Made before the consent went: still not played.
  EnhanceTakes::Group g = takes.groups.value(id);
  g.studioPath = recording;
  g.error.reset();
  takes.groups.insert(id, g);
  takes.renderStudio(id, QStringLiteral("voice-1"));
  EXPECT_EQ(takes.groups.value(id).strength, 1.0);
  EXPECT_EQ(clip().sourceURL.toLocalFile(), clean);
  EXPECT_TRUE(takes.groups.value(id).error.has_value());

  withdrawn.clear();
  takes.renderStudio(id, QStringLiteral("voice-1"));
  EXPECT_EQ(takes.groups.value(id).strength, 2.0);
}

}  // namespace
