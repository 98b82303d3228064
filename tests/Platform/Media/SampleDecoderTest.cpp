#include "MediaFixtures.h"
#include "Platform/Media/SampleDecoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// counter.mp4: 50 pictures at 25 fps, a keyframe every 10, B-frames;
// picture n is flat grey of luma 16 + 4n.
int pictureIndex(const SampleDecoder::Picture& p) {
  const AVFrame* f = p.frame.frame.get();
  if (!f) return -1;
  const int y = f->data[0][(f->height / 2) * f->linesize[0] + f->width / 2];
  return (y - 16 + 2) / 4;
}

TEST(SampleDecoder, LanesSeekToTheSyncPictureAndRunInPresentationOrder) {
  const QString file = MediaFixtures::path("counter.mp4");
  ASSERT_FALSE(file.isEmpty());
  SampleDecoder decoder(file, 0);
  struct Case {
    const char* name;
    SampleDecoder::Lane lane;
    double seek;
    int sync;
  } cases[] = {
      {"forward, between keyframes", SampleDecoder::Lane::forward, 0.62, 10},
      {"backward, on a keyframe", SampleDecoder::Lane::backward, 0.8, 20},
      {"forward again, before the first picture", SampleDecoder::Lane::forward, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = decoder.seek(c.lane, c.seek);
    ASSERT_TRUE(key);
    EXPECT_NEAR(*key, c.sync * 0.04, 1e-6);
    for (int n = c.sync; n < c.sync + 14; ++n) {
      const SampleDecoder::Result r = decoder.next(c.lane);
      ASSERT_EQ(r.status, SampleDecoder::Status::picture);
      EXPECT_EQ(pictureIndex(r.picture), n);
      EXPECT_NEAR(r.picture.seconds, n * 0.04, 1e-6);
      EXPECT_EQ(r.picture.frame.sourceSeconds, r.picture.seconds);
      EXPECT_GT(SampleDecoder::byteSize(r.picture.frame), 0);
    }
  }
}

TEST(SampleDecoder, TheEndAndUnreadableFiles) {
  const QString file = MediaFixtures::path("counter.mp4");
  ASSERT_FALSE(file.isEmpty());
  SampleDecoder decoder(file, 0);
  ASSERT_TRUE(decoder.seek(SampleDecoder::Lane::forward, 1.9));
  int pictures = 0;
  SampleDecoder::Result r;
  while ((r = decoder.next(SampleDecoder::Lane::forward)).status == SampleDecoder::Status::picture)
    ++pictures;
  EXPECT_EQ(r.status, SampleDecoder::Status::end);
  EXPECT_EQ(pictures, 10) << "from the keyframe at 40 to the last picture, 49";
  EXPECT_EQ(decoder.next(SampleDecoder::Lane::backward).status, SampleDecoder::Status::failed)
      << "a lane that was never positioned";

  SampleDecoder missing(QStringLiteral("/nonexistent/file.mp4"), 0);
  EXPECT_FALSE(missing.seek(SampleDecoder::Lane::forward, 0));
  EXPECT_FALSE(missing.timedOut());
}

}  // namespace

namespace {

// A still image's one-picture track: every seek, on either lane, gives the
// one picture at 0 s without end, then the end; the picture is read once
// (the file can go after the first seek and later seeks still answer).
TEST(SampleDecoder, AOnePictureTrackIsReadOnceAndServesEverySeek) {
  const QString fixture = MediaFixtures::path("still.png");
  ASSERT_FALSE(fixture.isEmpty());
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("still.png"));
  ASSERT_TRUE(QFile::copy(fixture, file));
  const auto track = Media::MediaAsset(QUrl::fromLocalFile(file)).videoTrack();
  ASSERT_TRUE(track && track->onePicture);
  SampleDecoder decoder(file, *track);
  EXPECT_EQ(decoder.next(SampleDecoder::Lane::forward).status, SampleDecoder::Status::failed)
      << "not positioned yet";
  for (const double at : {0.0, 3600.0, 12.5}) {
    SCOPED_TRACE(at);
    for (const auto lane : {SampleDecoder::Lane::forward, SampleDecoder::Lane::backward}) {
      const auto key = decoder.seek(lane, at);
      ASSERT_TRUE(key);
      EXPECT_EQ(*key, 0.0);
      const SampleDecoder::Result r = decoder.next(lane);
      ASSERT_EQ(r.status, SampleDecoder::Status::picture);
      EXPECT_EQ(r.picture.seconds, 0.0);
      EXPECT_TRUE(std::isinf(r.picture.duration));
      EXPECT_EQ(r.picture.frame.image.size(), QSize(160, 90));
      EXPECT_EQ(decoder.next(lane).status, SampleDecoder::Status::end);
    }
    QFile::remove(file);  // decoded once: later seeks never read it again
  }
  decoder.invalidate();
  EXPECT_FALSE(decoder.seek(SampleDecoder::Lane::forward, 0)) << "torn down: read anew, and gone";
}

}  // namespace
