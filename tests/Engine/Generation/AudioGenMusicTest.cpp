// Music beds and sound effects against the stand-in: clamps, keys and
// bodies, the cache, progress lines, the run token, failure reports.

#include "AudioGenFixtures.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace AudioGenFixtures;
using AudioGen::MusicRequest;
using AudioGen::SfxRequest;

struct ProgressLines {
  QStringList lines;
  ObserverToken token;
  ProgressLines() {
    token = NotificationHub::shared().addObserver(
        "qor.agentProgress", [this](const QVariant& v) { lines.append(v.toString()); });
  }
  ~ProgressLines() { NotificationHub::shared().removeObserver(token); }
};

MusicRequest music(double seconds, QList<AudioGen::MusicSection> sections = {}) {
  MusicRequest r;
  r.prompt = "warm lofi beat with rain";
  r.lengthSec = seconds;
  r.sections = std::move(sections);
  return r;
}

}  // namespace

TEST(AudioGenMusic, LengthsKeysAndBodies) {
  struct Case {
    double seconds;
    QString keyPart;
    qint64 lengthMs;
  };
  for (const Case& c : {Case{4, "10", 10000}, Case{1000, "300", 300000}, Case{42.9, "42", 42900}}) {
    const MusicRequest r = music(c.seconds);
    EXPECT_EQ(AudioGen::musicKeyParts(r),
              (QStringList{"music", "warm lofi beat with rain", c.keyPart, "true", "0"}));
    EXPECT_EQ(AudioGen::musicBody(r), (QJsonObject{{"prompt", "warm lofi beat with rain"},
                                                   {"lengthMs", c.lengthMs},
                                                   {"instrumental", true}}));
  }

  MusicRequest shaped =
      music(60, {{"intro", "soft piano", 12.7, ""}, {std::nullopt, "drums", 30, "go"}});
  shaped.takeGroup = "group-1";
  const QString prompt =
      "warm lofi beat with rain. Structure: soft piano (~12s); then drums (~30s) — lyrics: go.";
  EXPECT_EQ(AudioGen::musicKeyParts(shaped),
            (QStringList{"music-plan", prompt, "60", "true", "0"}));
  const QJsonObject body = AudioGen::musicBody(shaped);
  EXPECT_EQ(body.value("prompt").toString(), prompt);
  EXPECT_EQ(body.value("takeGroup").toString(), "group-1");
  const QJsonObject plan = body.value("compositionPlan").toObject();
  EXPECT_EQ(plan.value("positive_global_styles").toArray(),
            (QJsonArray{"warm lofi beat with rain", "instrumental"}));
  EXPECT_EQ(plan.value("negative_global_styles").toArray(),
            (QJsonArray{"vocals", "singing", "spoken word"}));
  EXPECT_EQ(plan.value("sections").toArray().size(), 2);

  // Another variant, or the same words with sections, is another file.
  MusicRequest other = music(30);
  other.variant = 1;
  EXPECT_NE(AudioGen::hash(AudioGen::musicKeyParts(other)),
            AudioGen::hash(AudioGen::musicKeyParts(music(30))));
  EXPECT_FALSE(AudioGen::musicBody(music(30)).contains("takeGroup"));
}

TEST(AudioGenMusic, EffectClampsKeysAndBodies) {
  struct Case {
    std::optional<double> duration;
    double influence;
    QString durationPart, influencePart;
  };
  const Case cases[] = {
      {0.1, 0.3, "0.5", "0.30"},
      {45, -1, "30.0", "0.00"},
      {std::nullopt, 2, "auto", "1.00"},
      {2.25, 0.333, "2.2", "0.33"},
  };
  for (const Case& c : cases) {
    const SfxRequest r{"door slam", c.duration, false, c.influence};
    EXPECT_EQ(AudioGen::sfxKeyParts(r),
              (QStringList{"sfx", "door slam", c.durationPart, "false", c.influencePart}));
    const QJsonObject body = AudioGen::sfxBody(r);
    EXPECT_EQ(body.value("loop"), QJsonValue(false));
    EXPECT_EQ(body.contains("durationSec"), c.duration.has_value());
  }
}

TEST(AudioGenMusic, MusicIsMadeOnceThenServedFromDisk) {
  Studio s;
  ProgressLines progress;
  s.studio.enqueue(GenerationStandIn::audio(12.0).withHeader("x-qor-run", "run-3"));
  const auto first = outcome(AudioGen::generateMusic(music(4), {}));
  ASSERT_TRUE(first.value) << first.audioError().toStdString();
  EXPECT_FALSE(first.value->cached);
  EXPECT_EQ(first.value->name, "music: warm lofi beat with");
  EXPECT_EQ(first.value->lengthSec, 10);
  EXPECT_EQ(progress.lines,
            (QStringList{"Composing 10s of music — usually under a minute", "Music arrived"}));
  EXPECT_EQ(s.absorbed, (QList<QByteArray>{"run-3"}));
  ASSERT_EQ(s.studio.requests().size(), 1);
  EXPECT_EQ(s.studio.requests()[0].json().value("lengthMs").toInteger(), 10000);
  QFile sidecar(AudioGen::sidecarPath(first.value->path));
  ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
  const std::optional<AudioGen::Sidecar> written = AudioGen::decodeSidecar(sidecar.readAll());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->lengthSec, 10);
  EXPECT_EQ(written->beat, first.value->beat);

  progress.lines.clear();
  const auto again = outcome(AudioGen::generateMusic(music(4), {}));
  ASSERT_TRUE(again.value);
  EXPECT_TRUE(again.value->cached);
  EXPECT_EQ(again.value->path, first.value->path);
  EXPECT_EQ(again.value->beat, first.value->beat);
  EXPECT_TRUE(progress.lines.isEmpty());
  EXPECT_EQ(s.studio.requests().size(), 1);

  // Two identical requests at once: one request.
  s.studio.answerAudio(10.0, 200);
  Running<Result<AudioGen::GeneratedAudio>> a(AudioGen::generateMusic(music(20), {}));
  Running<Result<AudioGen::GeneratedAudio>> b(AudioGen::generateMusic(music(20), {}));
  ASSERT_TRUE(a.wait() && b.wait());
  ASSERT_TRUE(a.out.value && b.out.value);
  EXPECT_EQ(a.out.value->path, b.out.value->path);
  EXPECT_EQ(s.studio.requests().size(), 2);
}

TEST(AudioGenMusic, AFailedWriteOfATakeIsReportedFirst) {
  Studio s;
  MusicRequest r = music(10);
  r.takeGroup = "take-9";
  const QString path =
      AudioGen::soundPath("gen-music-", AudioGen::hash(AudioGen::musicKeyParts(r)));
  ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file goes: the write fails
  s.studio.answerAudio(10.0);
  const auto failed = outcome(AudioGen::generateMusic(r, {}));
  EXPECT_TRUE(failed.failure);
  EXPECT_FALSE(failed.value);
  const QList<StandInBackend::Request> sent = s.studio.requests();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(GenerationStandIn::action(sent[0]), "music");
  EXPECT_EQ(sent[1].json(),
            QJsonDocument::fromJson(
                R"({"action":"report_failed","takeGroup":"take-9","cause":"write_failed"})")
                .object());

  // Without a take group nothing is reported.
  r.takeGroup.clear();
  const QString bare =
      AudioGen::soundPath("gen-music-", AudioGen::hash(AudioGen::musicKeyParts(r)));
  ASSERT_TRUE(QDir().mkpath(bare));
  EXPECT_TRUE(outcome(AudioGen::generateMusic(r, {})).failure);
  EXPECT_EQ(s.studio.requests().size(), 3);
}

TEST(AudioGenMusic, EffectsAreCachedAndNotAbsorbed) {
  Studio s;
  ProgressLines progress;
  s.studio.answerAudio(2.0);
  const SfxRequest r{"door  slam in a big hall", std::nullopt, true, 0.5};
  const auto first = outcome(AudioGen::generateSFX(r, {}));
  ASSERT_TRUE(first.value) << first.audioError().toStdString();
  EXPECT_FALSE(first.value->cached);
  EXPECT_EQ(first.value->name, "sfx: door slam in a");
  EXPECT_TRUE(first.value->prompt.isEmpty());
  EXPECT_FALSE(first.value->lengthSec);
  EXPECT_EQ(progress.lines, QStringList{"Making the sound: sfx: door slam in a"});
  EXPECT_TRUE(s.absorbed.isEmpty());
  ASSERT_EQ(s.studio.requests().size(), 1);
  EXPECT_EQ(s.studio.requests()[0].json(), (QJsonObject{{"action", "sfx"},
                                                        {"text", "door  slam in a big hall"},
                                                        {"loop", true},
                                                        {"promptInfluence", 0.5}}));
  const auto again = outcome(AudioGen::generateSFX(r, {}));
  ASSERT_TRUE(again.value);
  EXPECT_TRUE(again.value->cached);
  EXPECT_EQ(s.studio.requests().size(), 1);

  HostedRoutes::install({});
  const auto signedOut = outcome(AudioGen::generateSFX({"bell", 1.0, false, 0.3}, {}));
  EXPECT_EQ(signedOut.audioError(), AudioGen::notConfiguredText());
  Running<bool> report([]() -> QCoro::Task<bool> {
    co_await AudioGen::reportFailedTake("take-1", "disk_full");
    co_return true;
  }());
  ASSERT_TRUE(report.wait());
  EXPECT_EQ(s.studio.requests().size(), 1);
}

// A bed the studio composed is counted once; serving it again from disk
// sends no event.
TEST(AudioGenMusic, OnlyAComposedBedIsCounted) {
  StandInBackend analytics;
  analytics.useAsAnalytics();
  QorAnalytics::testing::reset();
  QorAnalytics::setup();
  ASSERT_TRUE(QorAnalytics::isConfigured());
  auto named = [&](const QString& event) { return int(analytics.analyticsEvents(event).size()); };
  {
    Studio s;
    s.studio.answerAudio(8.0);
    const auto first = outcome(AudioGen::generateMusic(music(6), {}));
    ASSERT_TRUE(first.value) << first.audioError().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return named("music_generated") == 1; }, 60000));
    const auto again = outcome(AudioGen::generateMusic(music(6), {}));
    ASSERT_TRUE(again.value);
    EXPECT_TRUE(again.value->cached);
    // A fresh composition is sent after the repeat would have been: the
    // repeat sent nothing in between.
    const auto other = outcome(AudioGen::generateMusic(music(20), {}));
    ASSERT_TRUE(other.value);
    EXPECT_FALSE(other.value->cached);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return named("music_generated") == 2; }, 60000));
    TestSupport::pump(200);
    EXPECT_EQ(named("music_generated"), 2);
  }
  QorAnalytics::testing::reset();
}
