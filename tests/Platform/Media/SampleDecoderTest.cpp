#include "MediaFixtures.h"
#include "Platform/Media/SampleDecoder.h"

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
