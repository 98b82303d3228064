#include "Engine/Footage/VideoFrameCache.h"
#include "Platform/Media/AssetCache.h"
#include "PreviewFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(VideoFrameCache, SlotsAndKeys) {
  struct Case {
    const char* name;
    double t;
    int slot;
  } cases[] = {
      {"a negative time", -1, 0},
      {"half a slot rounds up", 1.0 / 24, 1},
      {"just under half a slot", 1.0 / 24 - 0.001, 0},
      {"three seconds", 3, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VideoFrameCache::slotOf(c.t), c.slot);
  }
  EXPECT_EQ(VideoFrameCache::keyOf(QUrl::fromLocalFile("/media/a.mov"), 36), "/media/a.mov|36");
}

TEST(VideoFrameCache, AMissAnswersWithTheNearestCachedNeighbourAndDecodesOnce) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  VideoFrameCache::clear();
  const QUrl url = QUrl::fromLocalFile(file);
  const QImage before = VideoFrameCache::exactFrame(url, 10 / 12.0);
  const QImage after = VideoFrameCache::exactFrame(url, 14 / 12.0);
  ASSERT_FALSE(before.isNull());
  ASSERT_FALSE(after.isNull());
  EXPECT_NE(before, after);

  // Slot 12 is missing: its neighbours 10 and 14 are two away each; the
  // earlier wins. Every miss of the same slot starts one decode.
  std::atomic<int> decodes{0};
  std::atomic<bool> release{false};
  VideoFrameCache::setStillDecode([&](const QString&, double, CancelFlag) -> MediaResult<QImage> {
    ++decodes;
    for (int i = 0; i < 300 && !release.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return mediaError(MediaErrorKind::NoFrame, "test");
  });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(VideoFrameCache::frame(url, 1.0), before);
  release = true;
  EXPECT_TRUE(PreviewFixtures::waitFor([] { return VideoFrameCache::pendingCount() == 0; }));
  EXPECT_EQ(decodes.load(), 1);
  VideoFrameCache::setStillDecode({});
  EXPECT_TRUE(VideoFrameCache::frame(url, 3.0).isNull()) << "nothing within six slots";
}

// A demuxer that hangs: the still reader blocks in a read of a FIFO that
// nobody writes, which no interrupt can end.
TEST(VideoFrameCache, AHangingDecodeGivesNothingAfterTheDeadlineAndAFreshAssetNext) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  VideoFrameCache::clear();
  const QString fifo = TestSupport::sandboxRoot() + "/hang.fifo";
  ::unlink(QFile::encodeName(fifo).constData());
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  std::atomic<bool> returned{false};
  VideoFrameCache::setStillDecode([&](const QString&, double, CancelFlag) -> MediaResult<QImage> {
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);  // blocks
    char byte;
    if (fd >= 0) {
      (void)::read(fd, &byte, 1);
      ::close(fd);
    }
    returned = true;
    return mediaError(MediaErrorKind::NoFrame, "test");
  });
  const QUrl url = QUrl::fromLocalFile(file);
  const MediaAssetPtr first = AssetCache::asset(url);
  EXPECT_TRUE(VideoFrameCache::exactFrame(url, 2.0).isNull());
  EXPECT_FALSE(returned.load()) << "the answer came from the deadline, not the reader";
  EXPECT_NE(AssetCache::asset(url), first) << "the hung file's asset was forgotten";

  // Let the stuck reader go, then decode normally.
  const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
  if (writer >= 0) ::close(writer);
  EXPECT_TRUE(PreviewFixtures::waitFor([&] { return returned.load(); }));
  VideoFrameCache::setStillDecode({});
  EXPECT_FALSE(VideoFrameCache::exactFrame(url, 2.0).isNull());
}

}  // namespace
