// Pictures of the timeline panel with clip blocks, saved under
// <build>/tests/screenshots/: timeline-clips.png with one clip selected and
// timeline-clips-drag.png with one clip mid-drag in insert mode (the drag
// selects what it moves). Video clips (one linked to its sound, one sped up,
// one labelled) and sounds; thumbnails come from a stand-in source that
// paints a coloured frame per time. Under Xvfb
// (scripts/screenshot-timeline.sh) each is a grab of the X screen; on the
// offscreen platform, of what Qt drew.

#include "UI/Timeline/TimelineStripView.h"

#include "StripFixture.h"
#include "support/TestSupport.h"

#include "Design/QorColors.h"
#include "Engine/Library/FilmstripCache.h"
#include "UI/Timeline/TimelineBody.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace {

using namespace TimelineTest;

class PaintedFrames : public FilmstripCache::Reader {
 public:
  explicit PaintedFrames(QString path) : path_(std::move(path)) {}
  QImage frame(double seconds, int pixelHeight) override {
    QImage image(pixelHeight * 16 / 9, pixelHeight, QImage::Format_RGB32);
    const int hue = int(qHash(QUrl::fromLocalFile(path_).toString()) % 360 + seconds * 9) % 360;
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, pixelHeight);
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 200));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 90));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(image.width() * 0.6, pixelHeight * 0.55), pixelHeight * 0.25,
                  pixelHeight * 0.25);
    return image;
  }

 private:
  QString path_;
};

// Thumbnails painted per file and time, made at once.
std::shared_ptr<FilmstripCache> paintedFrames() {
  FilmstripCache::Options options;
  options.open = [](const QString& path) { return std::make_unique<PaintedFrames>(path); };
  options.proxy = [](const QUrl&) { return std::nullopt; };
  options.yield.busy = [] { return false; };
  return std::make_shared<FilmstripCache>(options);
}

void waitForFrames(TimelineBody& body) {
  body.grab();
  TestSupport::waitUntil([&] { return body.filmstrip().running() == 0; });
  QCoreApplication::processEvents();
}

TEST(TimelineScreenshot, ClipBlocksMidDrag) {
  Services s;
  ProjectState doc;
  const QUuid link = QUuid::createUuid();
  VideoClip intro = video(0, 6);
  intro.name = QStringLiteral("Harbour at dawn, wide establishing");
  intro.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/harbour.mov"));
  intro.linkID = link;
  VideoClip second = video(6, 9);
  second.name = QStringLiteral("Market");
  second.speed = 1.5;
  second.label = ClipLabel::clay;
  second.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/market.mov"));
  VideoClip overlay = video(3, 4, 1);
  overlay.name = QStringLiteral("Title plate");
  overlay.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/plate.mov"));
  VideoClip tail = video(13, 3);
  tail.name = QStringLiteral("Gulls");
  tail.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/gulls.mov"));
  AudioClip sound = audio(0.25, 6);
  sound.name = QStringLiteral("Harbour sound");
  sound.linkID = link;
  doc.clips.append(intro);
  doc.clips.append(second);
  doc.clips.append(overlay);
  doc.clips.append(tail);
  doc.audio.append(sound);
  doc.audio.append(audio(7, 8, 1));
  s.store.load(doc);
  s.ui.setPixelsPerSecond(52);
  s.ui.setSnapEnabled(false);
  s.playhead.setCurrentTime(4.5);

  QWidget window;
  TimelineStripView* strip = showDarkStrip(s, window, 260, 290);
  ASSERT_TRUE(strip);
  TimelineBody& body = strip->body();
  body.setFilmstripCache(paintedFrames());
  waitForFrames(body);

  // The market clip selected by a click; the gulls clip dragged up a lane
  // and 1 s later in insert mode, the pointer held.
  auto centre = [&](const QUuid& id) {
    for (const auto& item : body.builtItems())
      if (item.id == id) return body.clipRect(item).center().toPoint();
    return QPoint();
  };
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  auto save = [&](const QString& name) {
    QTest::qWait(50);
    QPixmap shot = window.screen()->grabWindow(0, 0, 0, 1100, 290);
    if (shot.isNull() || shot.toImage().pixelColor(0, 0) != QorColors::bg) shot = window.grab();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
  };
  QTest::mouseClick(&body, Qt::LeftButton, Qt::NoModifier, centre(second.id));
  save(QStringLiteral("timeline-clips.png"));
  const QPoint at = centre(tail.id);
  QTest::mousePress(&body, Qt::LeftButton, Qt::NoModifier, at);
  drag(&body, at + QPoint(52, -50), Qt::ControlModifier);
  waitForFrames(body);
  save(QStringLiteral("timeline-clips-drag.png"));

  EXPECT_EQ(s.ui.dragGhost().videoRowDelta(), 1);
  EXPECT_EQ(s.ui.dragGhost().mode(), EditorOps::DropMode::insert);
  QTest::mouseRelease(&body, Qt::LeftButton, Qt::ControlModifier, at + QPoint(52, -50));
  const qsizetype moved = s.store.state().clips.indexOfId(tail.id);
  ASSERT_GE(moved, 0);
  EXPECT_EQ(s.store.state().clips[moved].track, 1);
}

// timeline-clip-edits.png: a clip mid-trim with its readout (Ctrl: a
// ripple), a selected clip with a fade-in and a fade-out, and a one-second
// dissolve band at a cut; timeline-clip-menu.png: a clip's context menu
// open over the same timeline.
TEST(TimelineScreenshot, ClipEditsAndMenu) {
  Services s;
  ProjectState doc;
  doc.frameRate = 30;
  VideoClip harbour = video(0, 6);
  harbour.name = QStringLiteral("Harbour at dawn");
  harbour.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/harbour.mov"));
  harbour.fadeIn = 1.5;
  harbour.fadeOut = 1;
  VideoClip market = video(6, 7);
  market.name = QStringLiteral("Market");
  market.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/market.mov"));
  VideoClip plate = video(2, 4, 1);
  plate.name = QStringLiteral("Title plate");
  plate.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/plate.mov"));
  plate.sourceStart = 2;
  VideoClip gulls = video(7, 3, 1);
  gulls.name = QStringLiteral("Gulls");
  gulls.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/gulls.mov"));
  AudioClip sound = audio(0, 13);
  sound.name = QStringLiteral("Harbour sound");
  sound.fadeOut = 2;
  GainPoint loud;
  loud.t = 2;
  loud.level = 1;
  GainPoint soft;
  soft.t = 8;
  soft.level = 0.4;
  sound.gain = QList<GainPoint>{loud, soft};
  Transition dissolve;
  dissolve.track = 0;
  dissolve.time = 6;
  dissolve.duration = 1;
  doc.clips = {harbour, market, plate, gulls};
  doc.audio = {sound};
  doc.transitions = {dissolve};
  s.store.load(doc);
  s.ui.setPixelsPerSecond(60);
  s.ui.setSnapEnabled(false);
  s.playhead.setCurrentTime(9.5);

  QWidget window;
  TimelineStripView* strip = showDarkStrip(s, window, 260, 600);
  ASSERT_TRUE(strip);
  TimelineBody& body = strip->body();
  body.setFilmstripCache(paintedFrames());
  waitForFrames(body);
  auto rectOf = [&](const QUuid& id) {
    for (const auto& item : body.builtItems())
      if (item.id == id) return body.clipRect(item);
    return QRectF();
  };
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  auto save = [&](const QString& name) {
    QTest::qWait(80);
    QPixmap shot = window.screen()->grabWindow(0, 0, 0, 1100, 600);
    if (shot.isNull() || shot.toImage().pixelColor(0, 0) != QorColors::bg) shot = window.grab();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
  };

  s.ui.select({harbour.id, plate.id}, plate.id);
  settle();
  const QRectF r = rectOf(plate.id);
  const QPoint at = QPointF(r.right() - 2, r.center().y()).toPoint();
  QTest::mousePress(&body, Qt::LeftButton, Qt::NoModifier, at);
  drag(&body, at + QPoint(30, 0), Qt::ControlModifier);
  drag(&body, at + QPoint(60, 0), Qt::ControlModifier);
  waitForFrames(body);
  ASSERT_TRUE(s.ui.dragReadout().info());
  EXPECT_EQ(s.ui.dragReadout().info()->primary, QStringLiteral("ripple +0:01:00"));
  save(QStringLiteral("timeline-clip-edits.png"));
  QTest::mouseRelease(&body, Qt::LeftButton, Qt::ControlModifier, at + QPoint(60, 0));
  EXPECT_EQ(s.store.undoStack().size(), 1);

  const QPoint menuAt = rectOf(market.id).center().toPoint() + QPoint(60, 0);
  std::unique_ptr<QMenu> menu = body.contextMenuAt(menuAt);
  ASSERT_TRUE(menu);
  menu->popup(body.mapToGlobal(menuAt));
  QTest::qWait(150);
  save(QStringLiteral("timeline-clip-menu.png"));
  menu->close();
}

}  // namespace
