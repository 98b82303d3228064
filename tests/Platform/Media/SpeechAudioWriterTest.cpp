// The speech extraction: every audio stream mixed to 16 kHz mono AAC at
// 32 kbit/s in an M4A file, whole or a time range.

#include "Platform/Media/AudioPeaks.h"
#include "Platform/Media/SpeechAudioWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtEndian>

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

// Each failure names the file (the source, and the output when writing it
// failed) and says why, in one sentence.
TEST_F(SpeechAudioWriterTest, FailuresNameTheFileAndTheCause) {
  const QString sound = dir.filePath("tone.m4a");
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", sound}));
  QFile in(sound);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  in.close();
  const auto writeAs = [&](const QString& name, const QByteArray& content) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
  };
  // Tables zeroed: the header states a sound track, no sample backs it.
  const QString zeroed = writeAs("zeroed.m4a", bytes);
  ASSERT_TRUE(TestSupport::zeroSampleTables(zeroed));
  // Every byte of the samples replaced: each packet fails to decode.
  QByteArray garbage = bytes;
  const qsizetype mdat = garbage.indexOf("mdat");
  ASSERT_GT(mdat, 4);
  const qsizetype mdatSize = qFromBigEndian<quint32>(garbage.constData() + mdat - 4);
  std::fill(garbage.begin() + mdat + 4, garbage.begin() + mdat - 4 + mdatSize, char(0xff));
  const QString damaged = writeAs("damaged.m4a", garbage);
  // A sound of 100 channels: more than the converter takes.
  QByteArray wide;
  {
    const quint16 channels = 100;
    const quint32 rate = 8000, frames = 800, dataBytes = channels * 2u * frames;
    const auto u16 = [&](quint16 v) { wide.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)), u16(quint16(v >> 16)); };
    wide.append("RIFF");
    u32(36 + dataBytes);
    wide.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    wide.append("data");
    u32(dataBytes);
    wide.append(QByteArray(qsizetype(dataBytes), '\0'));
  }
  const QString wav = writeAs("wide.wav", wide);

  struct Case {
    const char* name;
    QString source;
    QString output;
    QString message;  // a prefix when `whole` is false
    bool whole = true;
  };
  const QString missingFolder = dir.filePath("gone/out.m4a");
  const Case cases[] = {
      {"no samples", zeroed, out,
       "The sound of \"zeroed.m4a\" could not be read: its sound tracks hold no samples."},
      {"nothing decodes", damaged, out,
       "The sound of \"damaged.m4a\" could not be read: none of its ", false},
      {"output folder missing", sound, missingFolder,
       "The sound of \"tone.m4a\" could not be written to " + missingFolder +
           ": it could not be opened (No such file or directory)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = SpeechAudioWriter::write(c.source, c.output);
    EXPECT_EQ(r.status, Status::failed);
    if (c.whole)
      EXPECT_EQ(r.message, c.message);
    else
      EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
  }
  const auto unconverted = SpeechAudioWriter::write(wav, out);
  EXPECT_EQ(unconverted.status, Status::failed);
  EXPECT_TRUE(unconverted.message.startsWith(
      "The sound of \"wide.wav\" could not be read: stream 0 (pcm_s16le, 100 channels at 8000 "
      "Hz, s16 samples) could not be converted to 16 kHz mono ("))
      << unconverted.message.toStdString();
  const auto decodedNothing = SpeechAudioWriter::write(damaged, out);
  EXPECT_TRUE(decodedNothing.message.contains(" sound packets decoded"))
      << decodedNothing.message.toStdString();
}

}  // namespace
