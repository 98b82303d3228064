// The sounds folder's names, request keys and sidecars.

#include "Engine/Generation/AudioGen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>

namespace {

const QDateTime kMoment = QDateTime::fromString("2026-03-04T05:06:07Z", Qt::ISODate);

}  // namespace

TEST(AudioGenFiles, KeysAreTheRequestsDigest) {
  const QStringList sfx{"sfx", "door slam", "auto", "false", "0.30"};
  EXPECT_EQ(AudioGen::hash(sfx), "da82904121ecc5c7bc8a00758949280e");
  QStringList influence = sfx;
  influence[4] = "0.31";
  EXPECT_EQ(AudioGen::hash(influence), "d3bc15171daacb3547abd93cc660289d");
  QStringList timed = sfx;
  timed[2] = "2.0";
  EXPECT_NE(AudioGen::hash(timed), AudioGen::hash(sfx));
  // Parts are joined without escaping.
  EXPECT_EQ(AudioGen::hash({"a|b"}), AudioGen::hash({"a", "b"}));
  EXPECT_EQ(
      AudioGen::soundPath("gen-sfx-", AudioGen::hash(sfx)),
      QDir(AudioGen::soundsDirectory()).filePath("gen-sfx-da82904121ecc5c7bc8a00758949280e.mp3"));
  EXPECT_TRUE(AudioGen::soundsDirectory().endsWith("/qor-video/sounds"));
  EXPECT_TRUE(QDir(AudioGen::soundsDirectory()).exists());
}

TEST(AudioGenFiles, ShortNames) {
  struct Case {
    QString text, prefix, name;
  };
  const Case cases[] = {
      {"  lofi   beat with soft rain and vinyl", "music", "music: lofi beat with soft"},
      {"door\nslam in a hall", "sfx", "sfx: door\nslam in a hall"},
      {"", "sfx", "sfx: "},
      {"tab\tstays one word", "vo", "vo: tab\tstays one word"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AudioGen::shortName(c.text, c.prefix), c.name) << c.text.toStdString();
}

TEST(AudioGenFiles, SidecarsByteForByte) {
  AudioGen::Sidecar music;
  music.prompt = "lofi/jazz \"night\"";
  music.kind = AudioGen::Kind::music;
  music.lengthSec = 42;
  music.createdAt = kMoment.addMSecs(600);  // whole seconds written
  music.beat = BeatGrid::Analysis{92.5, 0.64865, 2.59459, 0.1234, 42.0};
  music.plan =
      AudioGen::CompositionPlan::build("lofi", {{std::nullopt, "calm", 40, std::nullopt}}, 42);
  EXPECT_EQ(
      AudioGen::encodeSidecar(music),
      R"({"prompt":"lofi\/jazz \"night\"","kind":"music","lengthSec":42,)"
      R"("createdAt":"2026-03-04T05:06:07Z","beat":{"bpm":92.5,"beatSec":0.64865,)"
      R"("barSec":2.59459,"firstDownbeatSec":0.1234,"durationSec":42},"plan":{"positive_global_styles":["lofi"],)"
      R"("negative_global_styles":[],"sections":[{"section_name":"part 1",)"
      R"("positive_local_styles":["calm"],"negative_local_styles":[],"duration_ms":42000,)"
      R"("lines":[]}]}})");

  AudioGen::Sidecar vo;
  vo.prompt = "Hello there";
  vo.kind = AudioGen::Kind::voiceover;
  vo.createdAt = kMoment;
  const QByteArray voText = AudioGen::encodeSidecar(vo);
  EXPECT_EQ(voText,
            R"({"prompt":"Hello there","kind":"voiceover","createdAt":"2026-03-04T05:06:07Z"})");

  const std::optional<AudioGen::Sidecar> back =
      AudioGen::decodeSidecar(AudioGen::encodeSidecar(music));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->prompt, music.prompt);
  EXPECT_EQ(back->lengthSec, 42);
  EXPECT_EQ(back->createdAt, kMoment);
  EXPECT_EQ(back->beat, music.beat);
  EXPECT_EQ(back->plan, music.plan);
  const std::optional<AudioGen::Sidecar> bare = AudioGen::decodeSidecar(voText);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->lengthSec || bare->beat || bare->plan);

  for (const QByteArray& bad :
       {QByteArray(R"({"prompt":"p","kind":"sfx"})"),
        QByteArray(R"({"prompt":"p","kind":"noise","createdAt":"2026-03-04T05:06:07Z"})"),
        QByteArray(R"({"kind":"sfx","createdAt":"2026-03-04T05:06:07Z"})"),
        QByteArray(R"({"prompt":"p","kind":"sfx","createdAt":"yesterday"})"),
        QByteArray("not json")})
    EXPECT_FALSE(AudioGen::decodeSidecar(bad)) << bad.toStdString();

  EXPECT_EQ(AudioGen::sidecarPath("/s/gen-sfx-ab.mp3"), "/s/gen-sfx-ab.json");
}
