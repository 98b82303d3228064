// Pictures of the missing-media card over a preview picture, saved in
// <build>/tests/screenshots/: the card for clips on an unplugged drive
// (missing-media-card.png) and the note chip after everything was found
// (missing-media-chip.png). Under Xvfb (scripts/screenshot-missing-media.sh)
// they are grabs of the X screen; on the offscreen platform, of what Qt drew.

#include "UI/Canvas/MissingMediaCard.h"

#include "Design/QorColors.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/MountWatch.h"
#include "support/TestSupport.h"
#include "support/VolumeFixture.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A dusk picture in a rounded black frame, as the preview shows one.
class Canvas : public QWidget {
 public:
  QRectF picture() const { return QRectF(rect()).adjusted(24, 24, -24, -24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QorColors::bg);
    const QRectF r = picture();
    QLinearGradient sky(0, r.top(), 0, r.bottom());
    sky.setColorAt(0, QColor(32, 48, 96));
    sky.setColorAt(0.65, QColor(222, 120, 80));
    sky.setColorAt(1, QColor(40, 30, 40));
    QPainterPath frame;
    frame.addRoundedRect(r, 14, 14);
    p.fillPath(frame, sky);
  }
};

QImage screenOrWindow(QWidget& window) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
  if (shot.isNull() || shot.toImage().pixelColor(2, 2) != QorColors::bg) shot = window.grab();
  return shot.toImage();
}

TEST(MissingMediaScreenshot, CardAndChipOverThePicture) {
  VolumeFixture drives;
  const QString drive = drives.plug(QStringLiteral("Shoot A"));
  ProjectState doc;
  QList<QUrl> urls;
  for (int i = 0; i < 3; ++i) {
    VideoClip c;
    c.sourceURL = VolumeFixture::file(drive + QStringLiteral("/day 1/A00%1.mov").arg(i));
    c.name = c.sourceURL.fileName();
    c.sourceDuration = 3;
    c.timelineStart = i * 3;
    doc.clips.append(c);
  }
  ProjectStore store;
  store.load(doc);
  MediaAvailability tracker;
  tracker.configure(store, nullptr);
  int refreshes = 0;
  QObject::connect(&tracker, &MediaAvailability::refreshed, [&] { ++refreshes; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return refreshes > 0; }));

  Canvas window;
  window.move(0, 0);
  window.resize(960, 540);
  auto* card = new MissingMediaCard(store, tracker, &window);
  card->place(window.picture());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  drives.unplug(QStringLiteral("Shoot A"));
  tracker.mountWatch()->notice();
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return card->shown() == MissingMediaCard::Shown::card; }));
  QTest::qWait(MissingMediaCard::kDurationMs + 200);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/missing-media-card.png")));

  drives.plug(QStringLiteral("Shoot A"));
  tracker.mountWatch()->notice();
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return card->shown() == MissingMediaCard::Shown::chip; }));
  EXPECT_EQ(card->chipText(), QStringLiteral("3 files are back."));
  QTest::qWait(MissingMediaCard::kDurationMs + 200);
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/missing-media-chip.png")));
}

}  // namespace
