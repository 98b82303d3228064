// The timeline's waveforms and filmstrips from the media library's real
// caches: a generated clip with a tone of changing level, placed with its
// linked sound, shows bars that follow the level and a strip of its
// frames. Saved as <build>/tests/screenshots/timeline-media-caches.png
// (scripts/screenshot-timeline.sh takes it under Xvfb).

#include "UI/Timeline/TimelineStripView.h"

#include "StripFixture.h"
#include "support/TestSupport.h"

#include "Design/QorColors.h"
#include "Engine/Library/FilmstripCache.h"
#include "Engine/Playback/WaveformCache.h"
#include "UI/Timeline/FilmstripLayout.h"
#include "UI/Timeline/TimelineBody.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QDir>
#include <QScreen>
#include <QSet>

namespace {

using namespace TimelineTest;

// 8 s of testsrc2 with a 440 Hz tone: 0.1 of full scale for 2 s, silence
// for 1 s, 0.9 for 3 s and 0.4 for the last 2 s.
QString toneClip() {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/caches-media");
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/harbour-tone.mp4");
  if (!TestSupport::runFfmpeg({"-f",
                               "lavfi",
                               "-i",
                               "testsrc2=size=640x360:rate=25:duration=8",
                               "-f",
                               "lavfi",
                               "-i",
                               "aevalsrc='if(lt(t,2),0.1,if(lt(t,3),0,if(lt(t,6),0.9,0.4)))*sin(2*"
                               "PI*440*t)':s=48000:d=8",
                               "-c:v",
                               "libx264",
                               "-g",
                               "25",
                               "-pix_fmt",
                               "yuv420p",
                               "-c:a",
                               "aac",
                               "-b:a",
                               "128k",
                               "-shortest",
                               file}))
    return {};
  return file;
}

TEST(TimelineScreenshot, WaveformAndFilmstripFromTheCaches) {
  const QString file = toneClip();
  ASSERT_FALSE(file.isEmpty());
  const QUrl url = QUrl::fromLocalFile(file);

  Services s;
  ProjectState doc;
  const QUuid link = QUuid::createUuid();
  VideoClip picture = video(0, 8);
  picture.name = QStringLiteral("Harbour tone");
  picture.sourceURL = url;
  picture.linkID = link;
  AudioClip sound = audio(0, 8);
  sound.name = QStringLiteral("Harbour tone");
  sound.sourceURL = url;
  sound.linkID = link;
  doc.clips.append(picture);
  doc.audio.append(sound);
  s.store.load(doc);
  s.ui.setPixelsPerSecond(120);
  s.ui.setSnapEnabled(false);

  QWidget window;
  TimelineStripView* strip = showDarkStrip(s, window, 260, 290);
  ASSERT_TRUE(strip);
  TimelineBody& body = strip->body();
  body.grab();  // the first paint asks for the peaks and the frames
  auto rectOf = [&](LaneItemIndex::Kind kind) {
    for (const auto& item : body.builtItems())
      if (item.kind == kind) return body.clipRect(item);
    return QRectF();
  };
  const QRectF audioRect = rectOf(LaneItemIndex::Kind::audio);
  const QRectF videoRect = rectOf(LaneItemIndex::Kind::video);
  ASSERT_FALSE(audioRect.isEmpty());
  ASSERT_FALSE(videoRect.isEmpty());
  const int pixels = FilmstripLayout::pixelHeight(videoRect.height());
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return body.filmstrip().running() == 0 && body.filmstrip().cachedFrame(url, 0, pixels);
  }));
  const std::optional<QList<float>> peaks =
      QCoro::waitFor(WaveformCache::shared().peaks(url));  // shared with the view's load
  ASSERT_TRUE(peaks);
  settle();
  const QImage shot = body.grab().toImage();

  // The tallest bar around a source time: rows, from the block's bottom,
  // whose colour stands out from the block's fill above the bars.
  const QColor fill =
      shot.pixelColor(QPointF(audioRect.left() + 120 * 2.5, audioRect.top() + 2).toPoint());
  auto barHeight = [&](double seconds) {
    int tallest = 0;
    const int x0 = int(audioRect.left() + 2 + seconds * 120);
    for (int x = x0 - 6; x <= x0 + 6; ++x) {
      int h = 0;
      for (int y = int(audioRect.bottom()) - 2; y > int(audioRect.top()); --y) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) < 40) break;
        ++h;
      }
      tallest = std::max(tallest, h);
    }
    return tallest;
  };
  const int quiet = barHeight(1);
  const int silent = barHeight(2.5);
  const int loud = barHeight(4.5);
  const int medium = barHeight(7);
  EXPECT_LE(silent, 2);
  EXPECT_GT(quiet, silent);
  EXPECT_GT(medium, quiet);
  EXPECT_GT(loud, medium);
  // √peak of the height: 0.9 → 0.95 of the block, 0.1 → about a third.
  EXPECT_NEAR(double(loud) / audioRect.height(), 0.95, 0.12);
  EXPECT_NEAR(double(quiet) / audioRect.height(), 0.32, 0.12);

  // The strip shows pictures: many colours across the block's middle row.
  QSet<QRgb> colours;
  const int y = int(videoRect.top() + videoRect.height() * 0.35);
  for (int x = int(videoRect.left()) + 2; x < int(videoRect.right()) - 2; ++x)
    colours.insert(shot.pixel(x, y) & 0xF0F0F0);
  EXPECT_GT(colours.size(), 20);

  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  QTest::qWait(50);
  QPixmap saved = window.screen()->grabWindow(0, 0, 0, 1100, 290);
  if (saved.isNull() || saved.toImage().pixelColor(0, 0) != QorColors::bg) saved = window.grab();
  EXPECT_TRUE(saved.save(folder + QStringLiteral("/timeline-media-caches.png")));
}

// A still on the timeline shows its picture across its block, as a video
// shows its filmstrip, close in and far out. The picture is red on its
// left half and blue on its right, so every tile shows both. Saved as
// <build>/tests/screenshots/timeline-still.png.
TEST(TimelineScreenshot, AStillShowsItsPictureAtEveryZoom) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/caches-still");
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/harbour-still.png");
  QImage picture(640, 360, QImage::Format_RGB32);
  picture.fill(QColor(210, 40, 40));
  for (int y = 0; y < 360; ++y)
    for (int x = 320; x < 640; ++x) picture.setPixel(x, y, qRgb(40, 60, 210));
  ASSERT_TRUE(picture.save(file));
  const QUrl url = QUrl::fromLocalFile(file);

  for (const qreal pps : {120.0, 8.0}) {
    SCOPED_TRACE(pps);
    Services s;
    ProjectState doc;
    VideoClip still = video(0, 30);
    still.name = QStringLiteral("Harbour still");
    still.sourceURL = url;
    doc.clips.append(still);
    s.store.load(doc);
    s.ui.setPixelsPerSecond(pps);
    s.ui.setSnapEnabled(false);

    QWidget window;
    TimelineStripView* strip = showDarkStrip(s, window, 260, 290);
    ASSERT_TRUE(strip);
    TimelineBody& body = strip->body();
    body.grab();  // the first paint asks for the frames
    ASSERT_EQ(body.builtItems().size(), 1);
    const QRectF block = body.clipRect(body.builtItems().first());
    const int pixels = FilmstripLayout::pixelHeight(block.height());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      return body.filmstrip().running() == 0 && body.filmstrip().cachedFrame(url, 0, pixels);
    }));
    settle();
    const QImage shot = body.grab().toImage();

    // Along the block's upper middle row (above the name), red and blue
    // from the picture in every whole tile within the lanes.
    const qreal tile = FilmstripLayout::tileWidth(block.height());
    const QRectF lanes = body.mainArea();
    const int y = int(block.top() + block.height() * 0.3);
    int tiles = 0;
    for (qreal left = block.left(); left + tile <= std::min(block.right(), lanes.right());
         left += tile) {
      SCOPED_TRACE(left);
      const QColor red = shot.pixelColor(int(left + tile * 0.25), y);
      const QColor blue = shot.pixelColor(int(left + tile * 0.75), y);
      EXPECT_GT(red.red(), 150);
      EXPECT_LT(red.blue(), 100);
      EXPECT_GT(blue.blue(), 150);
      EXPECT_LT(blue.red(), 100);
      ++tiles;
    }
    EXPECT_GE(tiles, 3);

    if (pps == 120.0) {
      const QString folder =
          QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
      ASSERT_TRUE(QDir().mkpath(folder));
      QTest::qWait(50);
      QPixmap saved = window.screen()->grabWindow(0, 0, 0, 1100, 290);
      if (saved.isNull() || saved.toImage().pixelColor(0, 0) != QorColors::bg)
        saved = window.grab();
      EXPECT_TRUE(saved.save(folder + QStringLiteral("/timeline-still.png")));
    }
  }
}

}  // namespace
