#include "Engine/Footage/VideoFrameCache.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/StillFrame.h"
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
#include <vector>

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

// What a fresh still read gives for a slot, as the cache keeps pictures.
QImage freshStill(const QString& file, int slot) {
  const auto still = StillFrame::frame(file, slot / 12.0, QSize());
  return still ? still.value().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

// gop250.mp4: 12 s at 25 fps, keyframes at 0 and 10 s.
TEST(VideoFrameCache, ExactStillsComeFromOneReaderDecodingForward) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  VideoFrameCache::clear();
  const QUrl url = QUrl::fromLocalFile(file);
  const VideoFrameCache::ReaderCounts before = VideoFrameCache::readerCounts();

  struct Step {
    const char* name;
    QList<int> slotList;
    int opens;  // since the start, this step included
    int seeks;
  };
  const Step steps[] = {
      {"increasing slots inside one group", {0, 1, 2, 3, 5, 8, 13, 30, 60, 100}, 1, 1},
      {"a slot back in time", {40}, 1, 2},
      {"on across the keyframe at 10 s", {41, 121, 122}, 1, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (int slot : step.slotList) {
      SCOPED_TRACE(slot);
      const QImage exact = VideoFrameCache::exactFrame(url, slot / 12.0);
      ASSERT_FALSE(exact.isNull());
      EXPECT_TRUE(exact == freshStill(file, slot)) << "not the picture a fresh read gives";
    }
    const VideoFrameCache::ReaderCounts now = VideoFrameCache::readerCounts();
    EXPECT_EQ(now.opened - before.opened, step.opens);
    EXPECT_EQ(now.seeks - before.seeks, step.seeks);
  }
  EXPECT_EQ(VideoFrameCache::readerCounts().open, 1);
  // An idle reader is closed.
  EXPECT_TRUE(
      PreviewFixtures::waitFor([] { return VideoFrameCache::readerCounts().open == 0; }, 120));
}

// Two layers showing one file 5 s apart ask their times in turn: after the
// first back-and-forth each run has a reader of its own, and neither seeks
// again.
TEST(VideoFrameCache, TwoRunsOfTimesInOneFileGetAReaderEach) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  VideoFrameCache::clear();
  const QUrl url = QUrl::fromLocalFile(file);
  const VideoFrameCache::ReaderCounts before = VideoFrameCache::readerCounts();
  int seeksAfterStart = 0;
  for (int slot = 0; slot < 24; ++slot) {
    for (int run : {0, 60}) {
      SCOPED_TRACE(slot + run);
      const QImage exact = VideoFrameCache::exactFrame(url, (slot + run) / 12.0);
      EXPECT_TRUE(exact == freshStill(file, slot + run));
    }
    if (slot == 2) seeksAfterStart = VideoFrameCache::readerCounts().seeks;
  }
  const VideoFrameCache::ReaderCounts after = VideoFrameCache::readerCounts();
  EXPECT_EQ(after.opened - before.opened, 2);
  EXPECT_EQ(after.seeks, seeksAfterStart);
}

// Export composes several frames at once: exact lookups of neighbouring
// slots arrive out of order from several threads, and the same slot from
// more than one. Every answer is still the fresh read's picture, and the
// file is read by few readers.
TEST(VideoFrameCache, ConcurrentExactLookupsGetTheirOwnSlots) {
  const QString file = PreviewFixtures::longGop();
  ASSERT_FALSE(file.isEmpty());
  VideoFrameCache::clear();
  const QUrl url = QUrl::fromLocalFile(file);
  constexpr int kSlots = 48;
  QList<QImage> expected;
  for (int slot = 0; slot < kSlots; ++slot) expected.append(freshStill(file, slot));
  const int openedBefore = VideoFrameCache::readerCounts().opened;

  constexpr int kThreads = 4;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread t composes frames t, t + 4, …; a frame at 30 fps asks the
      // slot of its time.
      for (int frame = t; frame < kSlots * 5 / 2; frame += kThreads) {
        const int slot = VideoFrameCache::slotOf(frame / 30.0);
        if (slot >= kSlots) break;
        if (VideoFrameCache::exactFrame(url, slot / 12.0) != expected[slot]) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(VideoFrameCache::readerCounts().opened - openedBefore,
            VideoFrameCache::kReadersPerFile);
}

// Readers are bounded: stills of more files than kMaxReaders leave at most
// that many open.
TEST(VideoFrameCache, KeepsAtMostTheMostRecentlyUsedReaders) {
  const QString file = PreviewFixtures::shortGop();
  ASSERT_FALSE(file.isEmpty());
  VideoFrameCache::clear();
  const QString dir = TestSupport::sandboxRoot() + "/many-files";
  QDir().mkpath(dir);
  for (int i = 0; i < VideoFrameCache::kMaxReaders + 3; ++i) {
    const QString copy = dir + QStringLiteral("/clip%1.mp4").arg(i);
    ASSERT_TRUE(QFileInfo::exists(copy) || QFile::copy(file, copy));
    EXPECT_FALSE(VideoFrameCache::exactFrame(QUrl::fromLocalFile(copy), 1.0).isNull());
    EXPECT_LE(VideoFrameCache::readerCounts().open, VideoFrameCache::kMaxReaders);
  }
  EXPECT_EQ(VideoFrameCache::readerCounts().open, VideoFrameCache::kMaxReaders);
  VideoFrameCache::clear();
  EXPECT_EQ(VideoFrameCache::readerCounts().open, 0);
}

}  // namespace
