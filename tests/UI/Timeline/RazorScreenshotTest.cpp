// A picture of the timeline panel with the razor tool over a small project,
// saved as <build>/tests/screenshots/timeline-razor.png: the blade line at
// the pointer and, since a screen grab holds no pointer, the application's
// current cursor drawn where the pointer is. Under Xvfb
// (scripts/screenshot-timeline.sh) the panel is a grab of the X screen; on
// the offscreen platform, of what Qt drew.

#include "StripFixture.h"

#include "Design/QorColors.h"
#include "UI/EditorState/CursorOverride.h"
#include "UI/Timeline/RazorBladeCursor.h"
#include "UI/Timeline/RazorSurface.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

using namespace TimelineTest;

using TimelineScreenshotRazor = StripTest;

TEST_F(TimelineScreenshotRazor, BladeCursorAndRazorLine) {
  CursorOverride shownCursor(s.ui.cursors());
  ProjectState doc;
  doc.clips.append(video(0, 6));
  doc.clips.append(video(6, 9));
  doc.clips.append(video(3, 4, 1));
  doc.audio.append(audio(0, 15));
  doc.markers.append(marker(4, QStringLiteral("Intro ends")));
  window.setAutoFillBackground(true);
  QPalette dark = window.palette();
  dark.setColor(QPalette::Window, QorColors::bg);
  window.setPalette(dark);
  window.move(0, 0);
  open(doc, 40, 1000, 250);
  s.ui.setTool(EditorUIState::Tool::razor);
  settle();

  RazorSurface& surface = strip->razorSurface();
  const QPoint at(int(8.5 * 40), 70);  // 8.5 s, on the upper video lane (v2)
  QTest::mouseMove(&surface, at);
  QEnterEvent enter(at, surface.mapTo(&window, QPointF(at)), surface.mapToGlobal(QPointF(at)));
  QApplication::sendEvent(&surface, &enter);
  QTest::qWait(50);
  ASSERT_EQ(s.ui.razorHover().time(), 8.5);
  ASSERT_TRUE(QGuiApplication::overrideCursor());

  QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
  if (shot.isNull() || shot.toImage().pixelColor(0, 0) != QorColors::bg) shot = window.grab();
  {
    const QCursor cursor = *QGuiApplication::overrideCursor();
    QPainter p(&shot);
    p.drawPixmap(surface.mapTo(&window, at) - cursor.hotSpot(), cursor.pixmap());
  }
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/timeline-razor.png")));

  // The razor line crosses the lanes in cream at the blade's time, away from
  // the pointer.
  TimelineBody& b = body();
  const int x = int(b.mainArea().left() + 8.5 * 40);
  const QImage drawn = b.grab().toImage();
  int brightest = 0;
  for (int dx : {-1, 0})
    brightest = std::max(brightest, drawn.pixelColor(x + dx, b.height() - 20).red());
  EXPECT_GT(brightest, 180);
}

}  // namespace
