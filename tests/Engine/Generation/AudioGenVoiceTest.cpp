// Isolation, re-voicing and voice cloning against the stand-in.

#include "AudioGenFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace AudioGenFixtures;
using Reply = StandInBackend::Reply;

QString recording(const QTemporaryDir& dir, const QString& name, qint64 size) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  f.write(QByteArray("m4a-head"));
  f.resize(size);
  return path;
}

}  // namespace

TEST(AudioGenVoice, IsolationSizesCacheAndReadErrors) {
  Studio s;
  s.studio.answerAudio(1.0);
  QTemporaryDir dir;
  const QString over = recording(dir, "over.m4a", 50'000'000);
  const QString under = recording(dir, "under.m4a", 49'999'999);
  const QString empty = recording(dir, "empty.m4a", 0);

  const QString tooLarge = "Audio file too large to clean (50MB max) — trim it first";
  EXPECT_EQ(outcome(AudioGen::isolate(over, {})).audioError(), tooLarge);
  EXPECT_EQ(outcome(AudioGen::isolate(empty, {})).audioError(), tooLarge);
  EXPECT_TRUE(outcome(AudioGen::isolate(dir.filePath("gone.m4a"), {}))
                  .audioError()
                  .startsWith("The audio could not be read: "));
  EXPECT_TRUE(s.studio.requests().isEmpty());

  const auto sent = outcome(AudioGen::isolate(under, {}));
  ASSERT_TRUE(sent.value) << sent.audioError().toStdString();
  EXPECT_TRUE(QFileInfo(*sent.value).fileName().startsWith("iso-"));
  ASSERT_EQ(s.studio.requests().size(), 1);
  const QMap<QString, QByteArray> form = GenerationStandIn::formParts(s.studio.requests()[0]);
  EXPECT_EQ(form.keys(), (QStringList{"action", "file"}));
  EXPECT_EQ(form.value("file").size(), 49'999'999);
  EXPECT_TRUE(s.studio.requests()[0].body.contains("filename=\"under.m4a\""));
  EXPECT_EQ(*outcome(AudioGen::isolate(under, {})).value, *sent.value);
  EXPECT_EQ(s.studio.requests().size(), 1);

  // Saved again: a new key, another upload.
  QFile touched(under);
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
  touched.close();
  const auto again = outcome(AudioGen::isolate(under, {}));
  ASSERT_TRUE(again.value);
  EXPECT_NE(*again.value, *sent.value);
  EXPECT_EQ(s.studio.requests().size(), 2);

  // A result made before answers even for an input now over the limit.
  const QFileInfo info(over);
  const QString cached = AudioGen::soundPath(
      "iso-", AudioGen::hash({"isolate", over, QString::number(info.size()),
                              QString::number(info.lastModified().toSecsSinceEpoch())}));
  QFile made(cached);
  ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  made.write(GenerationStandIn::mp3(1.0));
  made.close();
  EXPECT_EQ(*outcome(AudioGen::isolate(over, {})).value, cached);
  EXPECT_EQ(s.studio.requests().size(), 2);
}

TEST(AudioGenVoice, ReVoicingKeepsOneFileAVoice) {
  Studio s;
  s.studio.answerAudio(1.0);
  QTemporaryDir dir;
  const QString take = recording(dir, "take.m4a", 4000);
  const auto a = outcome(AudioGen::restudio(take, "voice-a", {}));
  const auto b = outcome(AudioGen::restudio(take, "voice-b", {}));
  const auto a2 = outcome(AudioGen::restudio(take, "voice-a", {}));
  ASSERT_TRUE(a.value && b.value && a2.value);
  EXPECT_NE(*a.value, *b.value);
  EXPECT_EQ(*a2.value, *a.value);
  EXPECT_TRUE(QFileInfo(*a.value).fileName().startsWith("studio-"));
  ASSERT_EQ(s.studio.requests().size(), 2);
  const QMap<QString, QByteArray> form = GenerationStandIn::formParts(s.studio.requests()[0]);
  EXPECT_EQ(form.value("action"), "restudio");
  EXPECT_EQ(form.value("voiceId"), "voice-a");
  EXPECT_EQ(form.value("model_id"), "eleven_multilingual_sts_v2");
  EXPECT_EQ(form.value("remove_background_noise"), "true");
  EXPECT_EQ(
      outcome(AudioGen::restudio(recording(dir, "big.m4a", 50'000'000), "v", {})).audioError(),
      "Audio too large to re-render (50MB max) — trim it first");
}

TEST(AudioGenVoice, CloningReadsTheVoiceId) {
  Studio s;
  QTemporaryDir dir;
  const QString sample = recording(dir, "sample.m4a", 3000);
  struct Case {
    const char* what;
    Reply reply;
    std::optional<QString> existing;
    QString id;     // answered
    QString error;  // or this failure
  };
  const Case cases[] = {
      {"voiceId",
       Reply::json(200, QJsonObject{{"voiceId", "v1"}, {"voice_id", "v2"}}),
       {},
       "v1",
       ""},
      {"voice_id", Reply::json(200, QJsonObject{{"voice_id", "v2"}}), {}, "v2", ""},
      {"numeric id",
       Reply::json(200, QJsonObject{{"voiceId", 7}}),
       {},
       "",
       "Voice clone returned no voice id"},
      {"no id, existing voice", Reply::json(200, QJsonObject{}), QString("v9"), "v9", ""},
      {"422 list detail",
       GenerationStandIn::fault(GenerationStandIn::Fault::list422),
       {},
       "",
       "Voice clone failed (422)"},
      {"detail text", Reply::json(400, QJsonObject{{"detail", "too short"}}), {}, "", "too short"},
      {"error text",
       Reply::json(500, QJsonObject{{"error", "busy"}, {"detail", "x"}}),
       {},
       "",
       "busy"},
      {"200 not json", Reply::text(200, "ok"), {}, "", "Voice clone failed (200)"},
  };
  for (const Case& c : cases) {
    s.studio.enqueue(c.reply);
    const auto got = outcome(AudioGen::cloneVoice("My voice", sample, c.existing, {}));
    EXPECT_EQ(got.value.value_or(QString()), c.id) << c.what;
    EXPECT_EQ(got.audioError(), c.error) << c.what;
    const QMap<QString, QByteArray> form = GenerationStandIn::formParts(s.studio.requests().last());
    EXPECT_EQ(form.value("name"), "My voice") << c.what;
    EXPECT_EQ(form.contains("voiceId"), c.existing.has_value()) << c.what;
  }
}
