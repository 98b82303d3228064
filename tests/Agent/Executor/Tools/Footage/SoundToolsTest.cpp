// "detect_sounds" over files whose classifier windows sit in the sound-event
// cache (written by the test, as a finished analysis would leave them): the
// window rule for assets, clips and paths, the confidence clamp, the event
// cap and its note, the rounding of dominant seconds, the read rule on a
// path, and an analysis that fails.

#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Footage/SoundTools.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/SoundEvents.h"
#include "support/AgentTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sound_tools_test {

using Window = SoundEvents::Window;

Window window(double start, double end, const QString& label, double confidence) {
  return Window{start, end, {{label, confidence}}};
}

// `count` windows of one second, four seconds apart, alternating music and
// noise: each becomes an event of its own.
QList<Window> separateEvents(int count) {
  QList<Window> out;
  for (int i = 0; i < count; ++i)
    out.append(window(4.0 * i, 4.0 * i + 1, i % 2 ? "noise" : "music", 0.9));
  return out;
}

class DetectSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
    QDir(home_.path()).mkpath("media");
    QDir(home_.path()).mkpath(".ssh");
  }
  void TearDown() override { qputenv("HOME", savedHome_); }

  // A file under the home folder whose analysis left `windows` in the cache.
  QString analysed(const QString& relative, const QList<Window>& windows) {
    const QString path = home_.filePath(relative);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really media; the cache answers for it");
    file.close();
    QJsonArray array;
    for (const Window& w : windows) array.append(w.toJson());
    QDir().mkpath(SoundEvents::directory());
    QFile cache(SoundEvents::directory() + "/" + SoundEvents::cacheKey(path) + ".json");
    EXPECT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    return path;
  }

  MediaAsset asset(const QString& path, const QString& name) {
    MediaAsset m;
    m.name = name;
    m.url = QUrl::fromLocalFile(path);
    m.duration = 60;
    m.hasAudio = true;
    return m;
  }

  QJsonObject run(const QJsonObject& input) {
    return AgentTestSupport::await(ToolDispatch::run(ToolContext{&store_}, "detect_sounds", input),
                                   60000)
        .json.toObject();
  }

  QStringList spans(const QJsonObject& result) {
    QStringList out;
    for (const QJsonValue& e : result.value("events").toArray())
      out.append(e["label"].toString() + "@" + QString::number(e["start"].toDouble()) + "-" +
                 QString::number(e["end"].toDouble()));
    return out;
  }

  QTemporaryDir home_;
  QByteArray savedHome_;
  ProjectStore store_;
};

TEST_F(DetectSounds, TheMinimumConfidenceIsClampedAndReported) {
  const QString path = analysed("media/quiet.wav", {window(0, 1.5, "speech", 0.3)});
  const struct {
    const char* name;
    QJsonValue given;
    double used;
    qsizetype events;
  } cases[] = {
      {"absent", QJsonValue::Undefined, 0.5, 0},
      {"zero", 0, 0.05, 1},
      {"above one", 3, 1.0, 0},
      {"text counts as absent", "0.1", 0.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject input{{"path", path}};
    if (!c.given.isUndefined()) input.insert("minConfidence", c.given);
    const QJsonObject result = run(input);
    EXPECT_EQ(result.value("minConfidence").toDouble(), c.used);
    EXPECT_EQ(result.value("eventCount").toInt(), c.events);
    EXPECT_EQ(result.value("source").toString(), "quiet.wav");
    EXPECT_EQ(result.value("timeBasis").toString(), "source seconds");
  }
  EXPECT_EQ(run({{"path", path}}).value("note").toString(),
            "Nothing above 0.5 confidence in that window.");
  EXPECT_EQ(run({{"path", path}, {"minConfidence", 3}}).value("note").toString(),
            "Nothing above 1.0 confidence in that window.");
}

TEST_F(DetectSounds, AtMostSixtyEventsAreListedWithTheFullCount) {
  for (const int count : {60, 61}) {
    SCOPED_TRACE(count);
    const QString path =
        analysed(QStringLiteral("media/busy-%1.wav").arg(count), separateEvents(count));
    const QJsonObject result = run({{"path", path}});
    EXPECT_EQ(result.value("eventCount").toInt(), count);
    const QJsonArray events = result.value("events").toArray();
    ASSERT_EQ(events.size(), 60);
    EXPECT_EQ(events.last()["start"].toDouble(), 4.0 * 59);
    EXPECT_EQ(result.value("note").toString(),
              count == 61
                  ? "Showing 60 of 61 events \u2014 raise minConfidence or narrow the window."
                  : QString());
    // The dominant labels count every event, listed or not.
    const QJsonArray dominant = result.value("dominant").toArray();
    ASSERT_EQ(dominant.size(), 2);
    EXPECT_EQ(dominant[0]["label"].toString(), "music");
    EXPECT_EQ(dominant[0]["seconds"].toDouble(), count == 61 ? 31.0 : 30.0);
  }
}

TEST_F(DetectSounds, DominantSecondsAreRoundedToOneDecimalHalvesAway) {
  const QString path = analysed("media/laughs.wav",
                                {window(0, 12.25, "music", 0.81), window(20, 32.24, "noise", 0.6)});
  const QJsonArray dominant = run({{"path", path}}).value("dominant").toArray();
  ASSERT_EQ(dominant.size(), 2);
  EXPECT_EQ(dominant[0].toObject(),
            (QJsonObject{{"label", "music"}, {"seconds", 12.3}, {"peak", 0.81}}));
  EXPECT_EQ(dominant[1].toObject(),
            (QJsonObject{{"label", "noise"}, {"seconds", 12.2}, {"peak", 0.6}}));
}

TEST_F(DetectSounds, TheWindowFollowsTheTargetAndIsNeverReordered) {
  const QString path = analysed("media/take.wav", {
                                                      window(0, 2, "speech", 0.9),
                                                      window(10, 12, "music", 0.9),
                                                      window(20, 22, "noise", 0.9),
                                                      window(40, 42, "silence", 0.9),
                                                  });
  const MediaAsset film = asset(path, "take");
  VideoClip clip;
  clip.name = "take clip";
  clip.sourceURL = film.url;
  clip.sourceStart = 9;
  clip.sourceDuration = 12;  // 9-21 s of the source, at twice the speed
  clip.speed = 2;
  clip.timelineStart = 100;
  AudioClip voice;
  voice.name = "voice";
  voice.sourceURL = film.url;
  voice.sourceStart = 30;
  voice.sourceDuration = 20;
  ProjectState s;
  s.library = {film};
  s.clips = {clip};
  s.audio = {voice};
  store_.load(s);
  const QString clipId = uuidText(clip.id);

  const struct {
    const char* name;
    QJsonObject input;
    QStringList events;
    QString source;
  } cases[] = {
      {"an asset without bounds: the whole file",
       {{"mediaId", uuidText(film.id)}},
       {"speech@0-2", "music@10-12", "noise@20-22", "silence@40-42"},
       "take"},
      {"an asset with only fromSeconds: an open end",
       {{"mediaId", uuidText(film.id)}, {"fromSeconds", 11}},
       {"music@10-12", "noise@20-22", "silence@40-42"},
       "take"},
      {"a clip without bounds: its trimmed source range",
       {{"clipId", clipId}},
       {"music@10-12", "noise@20-22"},
       "take clip"},
      {"a clip with only fromSeconds ends with its range",
       {{"clipId", clipId}, {"fromSeconds", 0}},
       {"speech@0-2", "music@10-12", "noise@20-22"},
       "take clip"},
      {"an audio clip", {{"clipId", uuidText(voice.id)}}, {"silence@40-42"}, "voice"},
      {"a window that only touches classification windows",
       {{"mediaId", uuidText(film.id)}, {"fromSeconds", 2}, {"toSeconds", 10}},
       {},
       "take"},
      {"bounds in the wrong order are not swapped",
       {{"mediaId", uuidText(film.id)}, {"fromSeconds", 30}, {"toSeconds", 5}},
       {},
       "take"},
      {"a lower-case id matches nothing, so the path is used",
       {{"mediaId", uuidText(film.id).toLower()}, {"path", "~/media/take.wav"}},
       {"speech@0-2", "music@10-12", "noise@20-22", "silence@40-42"},
       "take.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject result = run(c.input);
    EXPECT_EQ(spans(result), c.events) << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(result.value("source").toString(), c.source);
  }
}

TEST_F(DetectSounds, TargetsThatCannotBeReadAreRefused) {
  analysed(".ssh/voice.wav", {window(0, 2, "speech", 0.9)});
  const QJsonObject hidden = run({{"path", "~/.ssh/voice.wav"}});
  EXPECT_EQ(hidden.value("cause").toString(), "outside_allowed_folders");
  EXPECT_EQ(hidden.value("retryable"), QJsonValue(false));
  EXPECT_FALSE(hidden.contains("events"));

  EXPECT_EQ(run({{"clipId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}}),
            (QJsonObject{{"error", "Pass mediaId, clipId, or path"}}));
  EXPECT_EQ(run({{"path", 3}}), (QJsonObject{{"error", "Pass mediaId, clipId, or path"}}));

  // No such file: the analysis fails and says why.
  const QJsonObject missing = run({{"path", "~/media/gone.wav"}});
  EXPECT_TRUE(missing.value("error").toString().startsWith("Could not read the audio"))
      << QJsonDocument(missing).toJson().toStdString();
  EXPECT_EQ(missing.value("cause").toString(), "unknown");
  EXPECT_EQ(missing.value("retryable"), QJsonValue(true));
}

}  // namespace sound_tools_test
