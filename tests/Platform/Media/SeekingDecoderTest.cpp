// Frame-exact seeking in every container: each picture of the identity
// corpus has its own hue, so a decoded picture is identified by finding the
// nearest of the pictures the ffmpeg command decoded from the start.

#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/FrameImage.h"
#include "Platform/Media/SeekingDecoder.h"
#include "Platform/Media/StillFrame.h"

#include "MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int kWidth = 64, kHeight = 48, kFrames = 90;
constexpr double kFrameSeconds = 1.0 / 25;

const char* const kCorpus[] = {"frames.mp4", "frames.mov", "frames.mkv",     "frames.webm",
                               "frames.avi", "frames.ts",  "frames-hevc.ts", "frames.m2ts"};

// The pictures of one corpus file as the ffmpeg command decoded them.
class Reference {
 public:
  explicit Reference(const QString& file) {
    QFile raw(file + ".rgba");
    if (raw.open(QIODevice::ReadOnly)) bytes_ = raw.readAll();
  }

  bool complete() const { return bytes_.size() == qsizetype(kFrames) * kWidth * kHeight * 4; }

  struct Match {
    int frame = -1;
    double difference = 0;  // mean absolute difference per channel, 0–255
  };

  // The reference picture nearest to `image`.
  Match identify(const QImage& image) const {
    Match best{-1, std::numeric_limits<double>::infinity()};
    if (image.size() != QSize(kWidth, kHeight)) return best;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int f = 0; f < kFrames; ++f) {
      const auto* ref =
          reinterpret_cast<const uchar*>(bytes_.constData()) + qsizetype(f) * kWidth * kHeight * 4;
      double sum = 0;
      for (int row = 0; row < kHeight; ++row) {
        const uchar* p = rgba.constScanLine(row);
        const uchar* q = ref + row * kWidth * 4;
        for (int i = 0; i < kWidth * 4; ++i) sum += std::abs(int(p[i]) - int(q[i]));
      }
      const double mean = sum / (kWidth * kHeight * 4);
      if (mean < best.difference) best = {f, mean};
    }
    return best;
  }

 private:
  QByteArray bytes_;
};

// Our conversion to RGB and the ffmpeg command's may round differently; a
// neighbouring picture differs by far more (its hue turns by 37°).
constexpr double kSamePicture = 3.0;

void expectFrame(const Reference& reference, const QImage& image, int frame) {
  const Reference::Match match = reference.identify(image);
  EXPECT_EQ(match.frame, frame);
  EXPECT_LT(match.difference, kSamePicture) << "nearest reference " << match.frame;
}

struct StillCase {
  const char* name;
  double seconds;
  int frame;
};

const StillCase kStillCases[] = {
    {"first frame", 0.0, 0},
    {"between frames, nearer the earlier", 0.05, 1},
    {"late in the first group", 37 * kFrameSeconds, 37},
    {"just before a keyframe", 1.57, 39},
    {"on a keyframe", 1.60, 40},
    {"just after a keyframe, nearer the next frame", 1.63, 41},
    {"late in a middle group", 3.00, 75},
    {"the last group's keyframe", 3.20, 80},
    {"inside the last group", 3.41, 85},
    {"the last frame", 3.56, 89},
    {"past the end gives the last frame", 60.0, 89},
};

TEST(FrameExactSeek, StillsAreTheExactFrameInEveryContainer) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const QString file = MediaFixtures::path(name);
    ASSERT_FALSE(file.isEmpty()) << "ffmpeg could not make the fixture";
    const Reference reference(file);
    ASSERT_TRUE(reference.complete());
    for (const StillCase& c : kStillCases) {
      SCOPED_TRACE(c.name);
      const auto still = StillFrame::frame(file, c.seconds, {});
      ASSERT_TRUE(still.ok()) << still.error().message.toStdString();
      expectFrame(reference, still.value(), c.frame);
    }
  }
}

MediaResult<QImage> stillWith(const QString& file, double seconds, DecodeThreads threads) {
  auto opened = FormatContext::open(file, {});
  if (!opened) return opened.error();
  FormatContext& fc = opened.value();
  auto picture = decodeNearest(fc, fc.pictureStream(), seconds, threads);
  if (!picture) return picture.error();
  return frameToImage(picture.value().get(), {});
}

// Frame threads hold pictures back until the stream is drained; slice
// threads do not. Neither may change which picture a still gives.
TEST(FrameExactSeek, EitherKindOfThreadsGivesTheSamePicture) {
  const StillCase cases[] = {
      {"late in the first group", 37 * kFrameSeconds, 37},
      {"on a keyframe", 1.60, 40},
      {"the last frame", 3.56, 89},
      {"past the end", 60.0, 89},
  };
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const QString file = MediaFixtures::path(name);
    const Reference reference(file);
    ASSERT_TRUE(reference.complete());
    for (DecodeThreads threads : {DecodeThreads::Slice, DecodeThreads::Frame}) {
      SCOPED_TRACE(threads == DecodeThreads::Slice ? "slice threads" : "frame threads");
      for (const StillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto still = stillWith(file, c.seconds, threads);
        ASSERT_TRUE(still.ok()) << still.error().message.toStdString();
        expectFrame(reference, still.value(), c.frame);
      }
    }
  }
}

// One decoder, used as the sequential readers use it: seek, read a run of
// pictures, seek elsewhere (back and forth, and after the end).
TEST(FrameExactSeek, SequentialDecodingRunsOnFromTheKeyframe) {
  struct Run {
    const char* name;
    double seconds;  // where to seek
    int keyframe;    // the first picture next() gives
    int through;     // read up to this picture; kFrames reads to the end
  };
  const Run runs[] = {
      {"into the second group", 1.90, 40, 60},
      {"back into the first group", 0.50, 0, 12},
      {"into the last group, to the end", 3.30, 80, kFrames},
      {"after the end, back to the start", 0.0, 0, 3},
      {"onto a keyframe", 3.20, 80, 82},
  };
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const QString file = MediaFixtures::path(name);
    const Reference reference(file);
    ASSERT_TRUE(reference.complete());
    auto opened = FormatContext::open(file, {});
    ASSERT_TRUE(opened.ok());
    FormatContext& fc = opened.value();
    auto made = SeekingDecoder::open(fc, fc.pictureStream());
    ASSERT_TRUE(made.ok());
    SeekingDecoder& decoder = made.value();
    for (const Run& run : runs) {
      SCOPED_TRACE(run.name);
      const auto key = decoder.seek(decoder.streamTime(run.seconds));
      ASSERT_TRUE(key.ok()) << key.error().message.toStdString();
      EXPECT_NEAR(key.value(), run.keyframe * kFrameSeconds, 1e-3);
      for (int expected = run.keyframe; expected < std::min(run.through, kFrames); ++expected) {
        SCOPED_TRACE(expected);
        auto picture = decoder.next();
        ASSERT_TRUE(picture.ok());
        ASSERT_TRUE(picture.value().frame);
        EXPECT_NEAR(picture.value().seconds, expected * kFrameSeconds, 1e-3);
        expectFrame(reference, frameToImage(picture.value().frame.get(), {}), expected);
      }
      if (run.through == kFrames) {
        for (int again = 0; again < 2; ++again) {
          auto end = decoder.next();
          ASSERT_TRUE(end.ok());
          EXPECT_FALSE(end.value().frame) << "a picture after the last";
        }
      }
    }
  }
}

// A transport stream cut at an arbitrary packet (a camcorder clip split by
// size) starts in the middle of a group: nothing before its first keyframe
// can be decoded, so every earlier time gives that keyframe.
TEST(FrameExactSeek, StreamCutInsideAGroupStartsAtItsFirstKeyframe) {
  const QString whole = MediaFixtures::path("frames.ts");
  ASSERT_FALSE(whole.isEmpty());
  const Reference reference(whole);
  QFile in(whole);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  // Drop whole 188-byte packets up to about a third of the file: the first
  // group (40 of 90 pictures) is the largest part of it.
  const QString cut = MediaFixtures::writeFile("cut.ts", bytes.mid((bytes.size() / 3 / 188) * 188));
  ASSERT_FALSE(cut.isEmpty());

  for (double seconds : {0.0, 0.2}) {
    SCOPED_TRACE(seconds);
    const auto still = StillFrame::frame(cut, seconds, {});
    ASSERT_TRUE(still.ok()) << still.error().message.toStdString();
    expectFrame(reference, still.value(), 40);
  }
  const auto last = StillFrame::frame(cut, 60.0, {});
  ASSERT_TRUE(last.ok()) << last.error().message.toStdString();
  expectFrame(reference, last.value(), 89);
}

}  // namespace
