// Filmstrip tiles, their reload key and thumbnail cache, waveform bars and
// the spark glyph.

#include "ClipViewsFixture.h"

#include "support/TestSupport.h"

#include "Engine/Library/FilmstripCache.h"
#include "Engine/Library/MediaAvailability.h"
#include "UI/Timeline/FilmstripLayout.h"
#include "UI/Timeline/SparkGlyph.h"
#include "UI/Timeline/WaveformBars.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>

namespace {

using namespace ClipViewsTest;

TEST(FilmstripLayout, TilesAndPixelHeights) {
  struct Case {
    const char* name;
    qreal width, height;
    qreal tile;
    int count;
    int pixels;
  };
  const Case cases[] = {
      {"300 x 40", 300, 40, 40 * 16.0 / 9, 5, 48},
      {"10000 wide stops at 60", 10000, 40, 40 * 16.0 / 9, 60, 48},
      {"12 high: 28-point tiles", 300, 12, 28, 11, 32},
      {"24 high: 1.5 goes to 2", 100, 24, 24 * 16.0 / 9, 3, 32},
      {"44 high", 100, 44, 44 * 16.0 / 9, 2, 48},
      {"zero width: one tile", 0, 40, 40 * 16.0 / 9, 1, 48},
      {"negative width: one tile", -5, 40, 40 * 16.0 / 9, 1, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(FilmstripLayout::tileWidth(c.height), c.tile, 1e-9);
    EXPECT_EQ(FilmstripLayout::frameCount(c.width, c.height), c.count);
    EXPECT_EQ(FilmstripLayout::pixelHeight(c.height), c.pixels);
  }
}

TEST(FilmstripLayout, TileTimesHoldBeforeTheEnd) {
  FilmstripLayout::Strip strip{
      QUrl::fromLocalFile(QStringLiteral("/m/a.mov")), 10, 2.86, 1, 143, 40, 50};
  const QList<double> times = FilmstripLayout::tileTimes(strip);
  ASSERT_EQ(times.size(), 3);
  EXPECT_DOUBLE_EQ(times[0], 10);
  EXPECT_NEAR(times[1], 10 + 71.111111 / 50, 1e-6);  // 11.42
  EXPECT_NEAR(times[2], 12.81, 1e-9);                // 12.84 held 0.05 s before the end
  strip.sourceDuration = 100;
  const double atSpeed1 = FilmstripLayout::tileTimes(strip)[1] - 10;
  strip.rate = 2;
  EXPECT_NEAR(FilmstripLayout::tileTimes(strip)[1] - 10, 2 * atSpeed1, 1e-9);
  strip.sourceDuration = 0.02;  // shorter than the margin: every tile at the start
  for (double t : FilmstripLayout::tileTimes(strip)) EXPECT_DOUBLE_EQ(t, 10);
}

TEST(FilmstripLayout, ZoomStepsAndReloadKey) {
  struct Case {
    qreal pps;
    double step;
  };
  for (const Case& c : {Case{90, 64}, Case{91, 128}, Case{46, 64}, Case{45, 32}, Case{0.5, 1}}) {
    SCOPED_TRACE(c.pps);
    EXPECT_EQ(FilmstripLayout::zoomStep(c.pps), c.step);
  }
  FilmstripLayout::Strip strip{
      QUrl::fromLocalFile(QStringLiteral("/m/a.mov")), 2, 0.1, 1, 143, 40.7, 50};
  EXPECT_EQ(FilmstripLayout::taskKey(strip), QStringLiteral("/m/a.mov|2.0|0.1|1.0|64.0|40|2"));
  FilmstripLayout::Strip zoomed = strip;
  zoomed.pps = 60;  // same zoom step, same tile count: same key
  EXPECT_EQ(FilmstripLayout::taskKey(zoomed), FilmstripLayout::taskKey(strip));
  zoomed.width = 400;  // more tiles: a new key
  EXPECT_NE(FilmstripLayout::taskKey(zoomed), FilmstripLayout::taskKey(strip));
}

// Solid thumbnails, counting what it is asked for; while `held` is set a
// frame is not handed back, so a test can look at a paint before any
// frame could have arrived.
struct CountingFrames {
  std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
  // While set, the file cannot be opened (its drive is gone).
  std::shared_ptr<std::atomic<bool>> missing = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<FilmstripCache> cache() const {
    class Solid : public FilmstripCache::Reader {
     public:
      Solid(std::shared_ptr<std::atomic<int>> made, std::shared_ptr<std::atomic<bool>> held)
          : made_(std::move(made)), held_(std::move(held)) {}
      QImage frame(double, int height) override {
        while (*held_) QThread::msleep(1);
        ++*made_;
        QImage image(height * 16 / 9, height, QImage::Format_RGB32);
        image.fill(QColor(220, 30, 30));
        return image;
      }

     private:
      std::shared_ptr<std::atomic<int>> made_;
      std::shared_ptr<std::atomic<bool>> held_;
    };
    FilmstripCache::Options options;
    options.open = [made = made, held = held,
                    missing = missing](const QString&) -> std::unique_ptr<FilmstripCache::Reader> {
      if (*missing) return nullptr;
      return std::make_unique<Solid>(made, held);
    };
    options.proxy = [](const QUrl&) { return std::nullopt; };
    options.yield.busy = [] { return false; };
    return std::make_shared<FilmstripCache>(options);
  }
};

void waitForFrames(TimelineBody& body) {
  body.grab();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return body.filmstrip().running() == 0; }));
  QCoreApplication::processEvents();
}

TEST_F(ClipViews, FilmstripTilesArriveFromTheWorkerAndAreReused) {
  CountingFrames frames;
  body->setFilmstripCache(frames.cache());
  auto red = [&](const QUuid& id) {
    const QRectF r = rect(id);
    const QColor c =
        body->grab().toImage().pixelColor(QPointF(r.left() + 10, r.top() + 8).toPoint());
    return c.red() > 150 && c.green() < 80;
  };
  *frames.held = true;
  EXPECT_FALSE(red(u.id));  // the first paint asks and never waits
  *frames.held = false;
  waitForFrames(*body);
  EXPECT_TRUE(red(u.id));
  const int made = *frames.made;
  EXPECT_GT(made, 0);

  // Within the zoom step every tile is cached: repaints make nothing more.
  s.ui.setPixelsPerSecond(101);
  settle();
  EXPECT_TRUE(red(u.id));
  waitForFrames(*body);
  EXPECT_EQ(*frames.made, made);

  // Taller lanes need another pixel height: new frames.
  s.ui.setTrackScale(2);
  settle();
  waitForFrames(*body);
  EXPECT_GT(*frames.made, made);
  EXPECT_TRUE(red(u.id));
}

TEST_F(ClipViews, FramesThatFailedWhileTheFileWasMissingComeWhenItIsBack) {
  CountingFrames frames;
  *frames.missing = true;
  body->setFilmstripCache(frames.cache());
  auto red = [&](const QUuid& id) {
    const QRectF r = rect(id);
    const QColor c =
        body->grab().toImage().pixelColor(QPointF(r.left() + 10, r.top() + 8).toPoint());
    return c.red() > 150 && c.green() < 80;
  };
  waitForFrames(*body);
  EXPECT_FALSE(red(u.id));
  *frames.missing = false;  // the drive is back; nothing has said so yet
  waitForFrames(*body);
  EXPECT_FALSE(red(u.id));

  emit MediaAvailability::shared().cameBack({u.sourceURL});
  emit MediaAvailability::shared().reconnectEpochChanged(
      MediaAvailability::shared().reconnectEpoch());
  waitForFrames(*body);
  EXPECT_TRUE(red(u.id));
  EXPECT_GT(*frames.made, 0);
}

TEST(WaveformPeaks, AFileThatGaveNoPeaksLoadsAgainOnceItIsBack) {
  QTemporaryDir media;
  const QString path = media.filePath(QStringLiteral("talk.wav"));
  const QUrl url = QUrl::fromLocalFile(path);
  WaveformPeaks peaks;
  QSignalSpy loaded(&peaks, &WaveformPeaks::loaded);
  EXPECT_EQ(peaks.peaks(url), nullptr);  // missing: the load fails
  ASSERT_TRUE(TestSupport::waitUntil([&] { return loaded.size() == 1; }, 60000));
  EXPECT_EQ(peaks.peaks(url), nullptr);

  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le", path}));
  EXPECT_EQ(peaks.peaks(url), nullptr);  // the failure is kept until the file is named back
  QCoreApplication::processEvents();
  EXPECT_EQ(loaded.size(), 1);

  peaks.forgetFailures({url});
  EXPECT_EQ(peaks.peaks(url), nullptr);  // asks again
  ASSERT_TRUE(TestSupport::waitUntil([&] { return loaded.size() == 2; }, 60000));
  const QList<float>* back = peaks.peaks(url);
  ASSERT_NE(back, nullptr);
  EXPECT_GE(back->size(), 90);
}

TEST(WaveformBars, GeometryFromPeaks) {
  const QList<float> peaks{0.25f, 0, 4, 0.25f};
  struct Case {
    qreal w;
    int bars;
  };
  for (const Case& c : {Case{1, 0}, Case{1.5, 1}, Case{4, 2}, Case{4.1, 3}}) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(WaveformBars::bars(peaks, 0, 2, c.w, 20).size(), c.bars);
  }
  // At 2 s over 400 points the bar at x reads index x / 2 (1/100 s per index).
  const QList<QRectF> bars = WaveformBars::bars(peaks, 0, 2, 400, 20);
  ASSERT_EQ(bars.size(), 200);
  EXPECT_EQ(bars[0], QRectF(0, 10, 1.2, 10));     // √0.25 of 20
  EXPECT_EQ(bars[1], QRectF(2, 19, 1.2, 1));      // 0: the 1-point minimum
  EXPECT_EQ(bars[2], QRectF(4, 0, 1.2, 20));      // above full scale: full height
  EXPECT_EQ(bars[199], QRectF(398, 19, 1.2, 1));  // past the last peak
  EXPECT_TRUE(WaveformBars::bars({}, 0, 2, 400, 20).isEmpty());

  QList<float> many(200, 0);
  many[123] = 1;
  EXPECT_EQ(WaveformBars::bars(many, 1.234, 2, 400, 20).first().height(), 20);  // index 123
}

TEST(SparkGlyph, StarGeometry) {
  auto vertices = [](const QRectF& r) {
    const QPainterPath path = SparkGlyph::path(r);
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.append(path.elementAt(i));
    return points;
  };
  const QList<QPointF> square = vertices(QRectF(0, 0, 10, 10));
  ASSERT_GE(square.size(), 8);
  const QPointF expected[] = {{5, 0},  {5 + 1.1314, 5 - 1.1314}, {10, 5}, {5 + 1.1314, 5 + 1.1314},
                              {5, 10}, {5 - 1.1314, 5 + 1.1314}, {0, 5},  {5 - 1.1314, 5 - 1.1314}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(square[i].x(), expected[i].x(), 1e-3);
    EXPECT_NEAR(square[i].y(), expected[i].y(), 1e-3);
  }
  const QList<QPointF> wide = vertices(QRectF(0, 0, 20, 10));  // 10 across, centred
  EXPECT_NEAR(wide[0].x(), 10, 1e-9);
  EXPECT_NEAR(wide[2].x(), 15, 1e-9);
  EXPECT_NEAR(wide[6].x(), 5, 1e-9);
  for (const QPointF& p : vertices(QRectF(3, 4, 0, 0))) EXPECT_EQ(p, QPointF(3, 4));
}

}  // namespace
