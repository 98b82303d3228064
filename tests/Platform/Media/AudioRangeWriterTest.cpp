// The excerpt and blend writers: a range of a file's sound as 48 kHz stereo
// AAC in M4A, the blend (1 − s) · original + s · clean against a mix the
// test computes itself, and nothing left behind by a failure or a cancel.

#include "Platform/Media/AudioRangeWriter.h"
#include "Platform/Media/AudioSourceReader.h"
#include "Platform/Media/FormatOpen.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Status = AudioRangeWriter::Result::Status;

// `seconds` of a sine at `hz` and `amplitude`, 48 kHz stereo PCM WAV.
QString sine(const QTemporaryDir& dir, const QString& name, int hz, double amplitude,
             double seconds) {
  const QString path = dir.filePath(name);
  const QString expr = QStringLiteral("%1*sin(2*PI*%2*t)").arg(amplitude).arg(hz);
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", QStringLiteral("aevalsrc=%1|%1:s=48000:d=%2").arg(expr).arg(seconds),
       "-c:a", "pcm_s16le", path});
  return made ? path : QString();
}

// Every sample frame of a file's first sound stream, from `from` seconds.
std::vector<float> decoded(const QString& path, double from = 0, qint64 frames = -1) {
  int stream = -1;
  {
    auto opened = FormatContext::open(path, {std::chrono::seconds(10), {}});
    if (!opened) return {};
    stream = opened.value().audioStream();
  }
  auto reader = AudioSourceReader::open(path, stream, from, {48000, 2});
  if (!reader) return {};
  std::vector<float> out;
  for (;;) {
    const int want =
        frames < 0 ? 8192 : int(std::min<qint64>(8192, frames - qint64(out.size() / 2)));
    if (want <= 0) break;
    if (reader->read(want, out) <= 0) break;
  }
  return out;
}

double rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(std::max<size_t>(1, to - from)));
}

TEST(AudioRangeWriter, AnExcerptHoldsTheRangeWithinOneAacFrame) {
  QTemporaryDir dir;
  const QString source = sine(dir, "tone.wav", 440, 0.5, 6);
  ASSERT_FALSE(source.isEmpty()) << "needs the ffmpeg program";
  const QString out = dir.filePath("cut.m4a");
  const AudioRangeWriter::Result r = AudioRangeWriter::excerpt(source, 1.25, 3.5, out);
  ASSERT_EQ(r.status, Status::written) << r.message.toStdString();
  EXPECT_EQ(r.frames, 3.5 * 48000);
  EXPECT_EQ(r.bytes, QFileInfo(out).size());
  const std::vector<float> back = decoded(out);
  EXPECT_NEAR(double(back.size() / 2), 3.5 * 48000, 1024);
  // Only the finished file is there: no temporary one beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

  // A range past the end stops at the end of the sound.
  const AudioRangeWriter::Result tail = AudioRangeWriter::excerpt(source, 5, 10, out);
  ASSERT_EQ(tail.status, Status::written);
  EXPECT_NEAR(double(tail.frames), 48000, 1024);
}

TEST(AudioRangeWriter, FailuresAndCancelsLeaveNothing) {
  QTemporaryDir dir;
  const QString source = sine(dir, "tone.wav", 440, 0.5, 2);
  ASSERT_FALSE(source.isEmpty());
  QFile(dir.filePath("junk.mov")).open(QIODevice::WriteOnly);
  const QString out = dir.filePath("cut.m4a");
  EXPECT_EQ(AudioRangeWriter::excerpt(dir.filePath("junk.mov"), 0, 1, out).status, Status::failed);
  CancelFlag stop;
  stop.cancel();
  EXPECT_EQ(AudioRangeWriter::excerpt(source, 0, 1, out, stop).status, Status::cancelled);
  AudioRangeWriter::Blend b{source, 0, 1, dir.filePath("missing.m4a"), 0.5};
  EXPECT_EQ(AudioRangeWriter::blend(b, out).status, Status::failed);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"junk.mov", "tone.wav"}));
}

TEST(AudioRangeWriter, ABlendIsTheWeightedSumOfItsTwoFiles) {
  QTemporaryDir dir;
  // Different levels, so weights given the wrong way round read wrong.
  const QString original = sine(dir, "room.wav", 440, 0.8, 8);
  const QString clean = sine(dir, "clean.wav", 1000, 0.2, 4);
  ASSERT_FALSE(original.isEmpty() || clean.isEmpty());
  for (const double s : {0.35, 0.65, 0.998}) {
    SCOPED_TRACE(s);
    const QString out = dir.filePath(QStringLiteral("mix-%1.m4a").arg(s));
    const AudioRangeWriter::Result r = AudioRangeWriter::blend({original, 2.0, 4.0, clean, s}, out);
    ASSERT_EQ(r.status, Status::written) << r.message.toStdString();
    const std::vector<float> a = decoded(original, 2.0, 4 * 48000);
    const std::vector<float> c = decoded(clean, 0, 4 * 48000);
    ASSERT_EQ(a.size(), c.size());
    std::vector<float> reference(a.size());
    for (size_t i = 0; i < a.size(); ++i) reference[i] = float((1 - s) * a[i] + s * c[i]);
    const std::vector<float> back = decoded(out);
    ASSERT_GE(back.size(), reference.size() - 2048);
    // The middle of the file, away from the encoder's edges.
    const size_t from = 48000 * 2 / 2;
    const size_t to = 48000 * 2 * 3;
    const double db = 20 * std::log10(rms(back, from, to) / rms(reference, from, to));
    EXPECT_LT(std::abs(db), 0.5);
  }
}

TEST(AudioRangeWriter, ABlendLastsAsLongAsTheLongerRead) {
  QTemporaryDir dir;
  const QString original = sine(dir, "room.wav", 440, 0.5, 3);
  const QString clean = sine(dir, "clean.wav", 1000, 0.5, 1);
  ASSERT_FALSE(original.isEmpty() || clean.isEmpty());
  const AudioRangeWriter::Result r =
      AudioRangeWriter::blend({original, 0, 2.5, clean, 0.5}, dir.filePath("mix.m4a"));
  ASSERT_EQ(r.status, Status::written);
  EXPECT_EQ(r.frames, 2.5 * 48000);
}

}  // namespace
