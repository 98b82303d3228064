// A picture of the timeline panel over a small project, saved as
// <build>/tests/screenshots/timeline-panel.png. Under Xvfb
// (scripts/screenshot-timeline.sh) it is a grab of the X screen; on the
// offscreen platform, of what Qt drew.

#include "UI/Timeline/TimelineStripView.h"

#include "StripFixture.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "UI/Timeline/TimelineBody.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QScreen>

namespace {

using namespace TimelineTest;

TEST(TimelineScreenshot, PanelOverASmallProject) {
  Services s;
  ProjectState doc;
  doc.clips.append(video(0, 6));
  doc.clips.append(video(6, 9));
  doc.clips.append(video(3, 4, 1));
  doc.audio.append(audio(0, 15));
  doc.markers.append(marker(4, QStringLiteral("Intro ends")));
  doc.markers.append(marker(11.5));
  doc.inPoint = 2;
  doc.outPoint = 13;
  s.store.load(doc);
  s.ui.setPixelsPerSecond(40);
  const QUuid first = doc.clips.at(0).id;
  const QUuid second = doc.clips.at(1).id;
  s.ui.select({first, second}, first);
  s.playhead.setCurrentTime(7.25);

  QWidget window;
  TimelineStripView* strip = showDarkStrip(s, window, 230, 260);
  ASSERT_TRUE(strip);
  // A rubber band being drawn over the upper lane.
  s.ui.marquee().setRect(QRectF(40 * 9.5, 6, 120, 30));
  QTest::qWait(50);

  QPixmap shot = window.screen()->grabWindow(0, 0, 0, 1100, 260);
  if (shot.isNull() || shot.toImage().pixelColor(0, 0) != QorColors::bg) shot = window.grab();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/timeline-panel.png")));

  // The playhead line crosses the lanes in the accent colour.
  TimelineBody& body = strip->body();
  const int x = int(body.mainArea().left() + 7.25 * 40 - s.ui.viewport().hScroll());
  const QColor line = body.grab().toImage().pixelColor(x, body.height() - 10);
  EXPECT_GT(line.green(), 120);
  EXPECT_GT(line.green(), line.blue() + 60);
}

}  // namespace
