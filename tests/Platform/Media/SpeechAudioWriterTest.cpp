// The speech extraction: every audio stream mixed to 16 kHz mono AAC at
// 32 kbit/s in an M4A file, whole or a time range.

#include "Platform/Media/AudioPeaks.h"
#include "Platform/Media/SpeechAudioWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using Status = SpeechAudioWriter::Result::Status;

struct Stream {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int rate = 0;
  int channels = 0;
  QString brand;
};

Stream inspect(const QString& path) {
  Stream s;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return s;
  avformat_find_stream_info(ctx, nullptr);
  if (ctx->nb_streams == 1) {
    const AVCodecParameters* p = ctx->streams[0]->codecpar;
    s.codec = p->codec_id;
    s.rate = p->sample_rate;
    s.channels = p->ch_layout.nb_channels;
  }
  if (const AVDictionaryEntry* e = av_dict_get(ctx->metadata, "major_brand", nullptr, 0))
    s.brand = QString::fromLatin1(e->value);
  avformat_close_input(&ctx);
  return s;
}

float loudest(const QString& path, double from, double to) {
  const std::optional<QList<float>> peaks = AudioPeaks::decode(path);
  if (!peaks) return -1;
  float most = 0;
  for (qsizetype i = qsizetype(from * 100); i < std::min(peaks->size(), qsizetype(to * 100)); ++i)
    most = std::max(most, peaks->at(i));
  return most;
}

class SpeechAudioWriterTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString out;
  void SetUp() override {
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    out = dir.filePath("out.m4a");
  }
  // Two audio streams, 3 s: which one carries the tone is `loudSecond`.
  QString twoTracks(bool loudSecond) {
    const QString path = dir.filePath(loudSecond ? "second.mkv" : "first.mkv");
    const QString tone = "sine=frequency=440:sample_rate=48000:duration=3";
    const QString quiet = "anullsrc=r=44100:cl=stereo:d=3";
    EXPECT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", loudSecond ? quiet : tone, "-f",
                                        "lavfi", "-i", loudSecond ? tone : quiet, "-map", "0",
                                        "-map", "1", "-c:a", "pcm_s16le", path}));
    return path;
  }
};

TEST_F(SpeechAudioWriterTest, MixesEveryAudioStreamIntoSmallMonoAac) {
  for (bool loudSecond : {false, true}) {
    SCOPED_TRACE(loudSecond ? "tone on the second stream" : "tone on the first stream");
    const SpeechAudioWriter::Result r = SpeechAudioWriter::write(twoTracks(loudSecond), out);
    ASSERT_EQ(r.status, Status::written) << r.message.toStdString();
    EXPECT_NEAR(r.seconds, 3.0, 0.05);
    EXPECT_EQ(r.bytes, QFileInfo(out).size());
    const Stream s = inspect(out);
    EXPECT_EQ(s.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(s.rate, 16000);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.brand, "M4A ");
    // About 32 kbit/s: 3 s is some 12 kB, far below the source's PCM.
    EXPECT_LT(r.bytes, 20000);
    EXPECT_GT(loudest(out, 0.5, 2.5), 0.08) << "the tone was not mixed in";
  }
}

TEST_F(SpeechAudioWriterTest, WritesOnlyTheRangeAsked) {
  // Tone only between 1 s and 2 s of a 3 s file.
  const QString path = dir.filePath("middle.wav");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=48000:duration=3", "-af",
                                      "volume=0:enable='not(between(t,1,2))'", path}));
  const auto r = SpeechAudioWriter::write(path, out, SpeechAudioWriter::Range{1.0, 0.5});
  ASSERT_EQ(r.status, Status::written);
  EXPECT_DOUBLE_EQ(r.seconds, 0.5);
  EXPECT_GT(loudest(out, 0.05, 0.45), 0.08);
  const auto before = SpeechAudioWriter::write(path, out, SpeechAudioWriter::Range{0.0, 0.9});
  ASSERT_EQ(before.status, Status::written);
  EXPECT_LT(loudest(out, 0.05, 0.85), 0.01);
}

TEST_F(SpeechAudioWriterTest, NoSoundCancelAndJunkAreToldApart) {
  const QString picture = dir.filePath("picture.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=5:d=1", "-c:v",
                                      "libx264", "-preset", "ultrafast", picture}));
  EXPECT_EQ(SpeechAudioWriter::write(picture, out).status, Status::noAudio);
  CancelFlag cancel;
  cancel.cancel();
  EXPECT_EQ(SpeechAudioWriter::write(twoTracks(false), out, std::nullopt, cancel).status,
            Status::cancelled);
  QFile junk(dir.filePath("junk.m4a"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not sound");
  junk.close();
  const auto r = SpeechAudioWriter::write(junk.fileName(), out);
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_FALSE(r.message.isEmpty());
  const std::optional<SpeechAudioWriter::Info> info = SpeechAudioWriter::probe(twoTracks(true));
  ASSERT_TRUE(info);
  EXPECT_NEAR(info->duration, 3.0, 0.05);
  EXPECT_EQ(info->audioStreams, 2);
}

}  // namespace
