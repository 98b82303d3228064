// Thumbnails: entries by tenth of a second, the bounded cache, failures
// tried again, placeholders never grabbed, and a late picture of an older
// request never replacing a newer one.

#include "support/TestSupport.h"
#include "UI/Library/LibraryGrid.h"
#include "UI/Library/LibraryThumbCache.h"
#include "UI/Library/LibraryThumbs.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

QImage picture(QColor colour, QSize size = {32, 18}) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(colour);
  return image;
}

struct Thumbs : ::testing::Test {
  void SetUp() override { LibraryThumbCache::shared().clear(); }
  void TearDown() override {
    LibraryThumbs::pool().waitForDone();
    QCoreApplication::processEvents();
    LibraryThumbCache::shared().clear();
  }
};

}  // namespace

TEST_F(Thumbs, KeysByTenths) {
  const QString p = QStringLiteral("/m/a.mov");
  EXPECT_EQ(LibraryThumbCache::key(p, 1.21), LibraryThumbCache::key(p, 1.29));
  EXPECT_NE(LibraryThumbCache::key(p, 1.21), LibraryThumbCache::key(p, 1.31));
  EXPECT_EQ(LibraryThumbCache::key(p, 1.25), QStringLiteral("/m/a.mov|12"));
  EXPECT_EQ(LibraryThumbCache::key(p, 0), QStringLiteral("/m/a.mov|0"));
  EXPECT_EQ(LibraryThumbCache::key(p, std::nan("")), QStringLiteral("/m/a.mov|0"));
}

TEST_F(Thumbs, TheCacheStaysWithinItsBudget) {
  const QImage one = picture(Qt::red, {100, 100});  // 40,000 bytes
  LibraryThumbCache cache(100000);
  cache.store(QStringLiteral("a"), one);
  cache.store(QStringLiteral("b"), one);
  ASSERT_TRUE(cache.find(QStringLiteral("a")));  // a is now the most recent
  cache.store(QStringLiteral("c"), one);
  EXPECT_LE(cache.bytes(), 100000);
  EXPECT_TRUE(cache.find(QStringLiteral("a")));
  EXPECT_FALSE(cache.find(QStringLiteral("b")));
  EXPECT_TRUE(cache.find(QStringLiteral("c")));
  cache.store(QStringLiteral("d"), QImage());
  EXPECT_FALSE(cache.find(QStringLiteral("d")));
}

TEST_F(Thumbs, OneEntryPerTenthAndFailuresTriedAgain) {
  std::atomic<int> grabs{0};
  LibraryThumbs thumbs([&](QString path, double, bool) -> std::optional<QImage> {
    ++grabs;
    if (path.endsWith(QLatin1String("bad.mov"))) return std::nullopt;
    return picture(Qt::green);
  });
  const QUrl good = QUrl::fromLocalFile(QStringLiteral("/m/good.mov"));
  EXPECT_FALSE(thumbs.picture(good, 1.21, false));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return thumbs.inFlight() == 0; }));
  EXPECT_TRUE(thumbs.picture(good, 1.29, false));  // the same entry
  EXPECT_EQ(grabs, 1);
  EXPECT_FALSE(thumbs.picture(good, 1.31, false));  // another tenth
  ASSERT_TRUE(TestSupport::waitUntil([&] { return thumbs.inFlight() == 0; }));
  EXPECT_EQ(grabs, 2);

  const QUrl bad = QUrl::fromLocalFile(QStringLiteral("/m/bad.mov"));
  EXPECT_FALSE(thumbs.picture(bad, 0, false));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return thumbs.inFlight() == 0; }));
  EXPECT_FALSE(thumbs.picture(bad, 0, false));  // not cached: grabbed again
  ASSERT_TRUE(TestSupport::waitUntil([&] { return thumbs.inFlight() == 0; }));
  EXPECT_EQ(grabs, 4);
}

TEST_F(Thumbs, APlaceholderTileStartsNoGrab) {
  LibraryThumbs thumbs([](QString, double, bool) { return std::optional(picture(Qt::blue)); });
  LibraryGrid grid(thumbs);
  grid.resize(400, 300);
  LibraryTile tile;
  tile.title = QStringLiteral("cloud.mov");
  tile.url = QUrl::fromLocalFile(QStringLiteral("/cloud/cloud.mov"));
  tile.isPlaceholder = true;
  grid.setTiles({tile});
  grid.show();
  grid.grab();
  EXPECT_EQ(grid.lastPainted(), 1);
  EXPECT_EQ(thumbs.grabsStarted(), 0);
  tile.isPlaceholder = false;
  grid.setTiles({tile});
  grid.grab();
  EXPECT_EQ(thumbs.grabsStarted(), 1);
}

TEST_F(Thumbs, ALateOlderPictureIsDropped) {
  QSemaphore slow;  // the first request's grab waits here
  LibraryThumbs thumbs([&](QString, double seconds, bool) -> std::optional<QImage> {
    if (seconds < 2) {
      slow.acquire();
      return picture(Qt::red);
    }
    return picture(Qt::green);
  });
  LibraryThumb thumb(thumbs);
  const QUrl url = QUrl::fromLocalFile(QStringLiteral("/m/a.mov"));
  thumb.show(url, 1.0, false);
  thumb.show(url, 5.0, false);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !thumb.image().isNull(); }));
  EXPECT_EQ(thumb.image().pixelColor(0, 0), QColor(Qt::green));
  slow.release();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return thumbs.inFlight() == 0; }));
  EXPECT_EQ(thumb.image().pixelColor(0, 0), QColor(Qt::green));
  // The older picture still fills the cache.
  EXPECT_TRUE(LibraryThumbCache::shared().find(LibraryThumbCache::key(url.toLocalFile(), 1.0)));
}
