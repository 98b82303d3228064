// "measure_mix" and "measure_audio" over files made with ffmpeg in a home
// folder of the test's own: the window rule, what each id or path leads to,
// the missing-sound error and the SNR note.

#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Delivery/SoundMeasureTools.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "support/AgentTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SoundMeasure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new QTemporaryDir;
    const QString d = home_->path();
    // Two seconds of tone, and a picture without sound.
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ar", "48000", d + "/tone.wav"}));
    ASSERT_TRUE(
        TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=1",
                                "-c:v", "libx264", "-preset", "ultrafast", d + "/take.mov"}));
  }
  static void TearDownTestSuite() { delete home_; }
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_->path().toUtf8());
  }
  void TearDown() override { qputenv("HOME", savedHome_); }

  static QUrl tone() { return QUrl::fromLocalFile(home_->filePath("tone.wav")); }

  QJsonObject run(const QString& tool, const QJsonObject& input) {
    return AgentTestSupport::await(ToolDispatch::run(ToolContext{&store_}, tool, input), 30000)
        .json.toObject();
  }

  static QTemporaryDir* home_;
  QByteArray savedHome_;
  ProjectStore store_;
};
QTemporaryDir* SoundMeasure::home_ = nullptr;

TEST_F(SoundMeasure, TheWindowMustBeTwoNumbersInOrder) {
  const QJsonObject inputs[] = {
      {{"fromSeconds", 2}, {"toSeconds", 2}},
      {{"toSeconds", 3}},
      {{"fromSeconds", 3}, {"toSeconds", 1}},
  };
  for (const QJsonObject& input : inputs) {
    SCOPED_TRACE(QJsonDocument(input).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(run("measure_mix", input),
              (QJsonObject{{"error", "fromSeconds and toSeconds required, with to > from"}}));
  }
  EXPECT_EQ(run("measure_mix", {{"fromSeconds", "0"}, {"toSeconds", 3}}),
            (QJsonObject{{"error", "fromSeconds must be a number"}}));
}

TEST_F(SoundMeasure, AMixReportLeavesOutTheLevelsItLacks) {
  AudioClip voice;
  voice.name = "interview";
  voice.sourceURL = tone();
  voice.sourceDuration = 2;
  ProjectState s;
  s.audio.append(voice);
  store_.load(s);

  const auto silent = run("measure_mix", {{"fromSeconds", 10}, {"toSeconds", 12}});
  EXPECT_EQ(silent.value("verdict").toString(), "Nothing audible in this window.");
  for (const char* key : {"foregroundDb", "bedDb", "separationDb"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(silent.contains(key));  // absent, not null
  }
  EXPECT_TRUE(silent.value("voices").toArray().isEmpty());

  const auto heard = run("measure_mix", {{"fromSeconds", 0}, {"toSeconds", 2}});
  ASSERT_EQ(heard.value("voices").toArray().size(), 1);
  EXPECT_EQ(heard.value("voices")[0].toObject().value("itemId").toString(), uuidText(voice.id));
  EXPECT_TRUE(heard.contains("foregroundDb"));
  EXPECT_FALSE(heard.contains("bedDb"));
  EXPECT_EQ(heard.value("fromSec").toDouble(), 0);
  EXPECT_EQ(heard.value("toSec").toDouble(), 2);
}

TEST_F(SoundMeasure, EachIdOrPathLeadsToItsFileAndWindow) {
  const QUuid link = QUuid::createUuid();
  AudioClip linked;
  linked.sourceURL = tone();
  linked.sourceStart = 0.5;
  linked.sourceDuration = 1.0;
  linked.timelineStart = 4;
  linked.linkID = link;
  VideoClip pictureOfLinked;
  pictureOfLinked.sourceURL = QUrl::fromLocalFile(home_->filePath("take.mov"));
  pictureOfLinked.sourceDuration = 1;
  pictureOfLinked.linkID = link;
  VideoClip own;  // its own sound, for its source length whatever its speed
  own.sourceURL = tone();
  own.sourceStart = 0.2;
  own.sourceDuration = 1.5;
  own.speed = 2;
  ProjectState s;
  s.audio.append(linked);
  s.clips.append(pictureOfLinked);
  s.clips.append(own);
  store_.load(s);

  struct Case {
    const char* name;
    QJsonObject input;
    double durationSec;
  };
  const Case cases[] = {
      {"an audio item", {{"audioItemId", uuidText(linked.id)}}, 1.0},
      {"a linked clip measures its audio", {{"clipId", uuidText(pictureOfLinked.id)}}, 1.0},
      {"an unlinked clip, its own source", {{"clipId", uuidText(own.id)}}, 1.5},
      {"a lower-case id falls through to clipId",
       {{"audioItemId", uuidText(linked.id).toLower()}, {"clipId", uuidText(own.id)}},
       1.5},
      {"a path under the home folder", {{"path", "~/tone.wav"}}, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = run("measure_audio", c.input);
    EXPECT_NEAR(out.value("durationSec").toDouble(), c.durationSec, 0.05)
        << QJsonDocument(out).toJson().toStdString();
    EXPECT_EQ(out.value("source").toString(), "tone.wav");
    EXPECT_TRUE(out.value("note").toString().startsWith("SNR "));
    for (const char* key : {"speechDb", "floorDb", "peakDb", "rmsDb", "snrDb"})
      EXPECT_TRUE(out.value(key).isDouble()) << key;
  }
}

TEST_F(SoundMeasure, RefusalsAndErrors) {
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"nothing given", {}, "Pass audioItemId, clipId, or path"},
      {"ids that match nothing",
       {{"audioItemId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}},
       "Pass audioItemId, clipId, or path"},
      {"a file without sound", {{"path", "~/take.mov"}}, "No audio to measure in take.mov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("measure_audio", c.input), (QJsonObject{{"error", c.error}}));
  }
  const auto outside = run("measure_audio", {{"path", "/etc/hostname"}});
  EXPECT_EQ(outside.value("cause").toString(), "outside_allowed_folders");
}

TEST(SoundMeasureNote, FifteenDecibelsIsTheLine) {
  const QString noisy =
      " dB — audible room noise. Boosting this will bring the noise up with the voice.";
  struct Case {
    double snr;
    QString note;
  };
  const Case cases[] = {{14.9, "SNR 14.9" + noisy},
                        {12.3, "SNR 12.3" + noisy},
                        {15, "SNR 15.0 dB."},
                        {20, "SNR 20.0 dB."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snr);
    EXPECT_EQ(SoundMeasureTools::snrNote(c.snr), c.note);
  }
}

}  // namespace
