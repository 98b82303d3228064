// Pictures of the text inspector, saved in <build>/tests/screenshots/: the
// single page of a caption with a shadow, a pill and a soft blur placed
// behind the person (text-inspector-single.png), and the batch page of
// three captions with a style applied and a prompt typed, at its top
// (text-inspector-batch.png) and scrolled to its end
// (text-inspector-batch-end.png), and "Behind the person" over footage with
// nobody in it, while its mattes bake (text-inspector-finding.png) and
// once they are baked (text-inspector-no-person.png). Under Xvfb
// (scripts/screenshot-text-inspector.sh) they are grabs of the X screen; on
// the offscreen platform, of what Qt drew.

#include "TextInspectorFixture.h"

#include "Design/QorColors.h"

#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorPage.h"
#include "UI/Inspector/TextPositionCards.h"
#include "UI/Inspector/TextRefineCard.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QThread>

#include <atomic>

namespace {

using namespace InspectorTest;
using namespace TextInspectorTest;

constexpr int kHeight = 1560;

QImage screenOrWindow(QWidget& window) {
  QApplication::processEvents();
  const QSize screen = window.screen()->geometry().size();
  if (window.width() > screen.width() || window.height() > screen.height())
    return window.grab().toImage();
  QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
  if (shot.isNull() || shot.toImage().pixelColor(2, 2) != QorColors::bgSoft) shot = window.grab();
  return shot.toImage();
}

bool save(QWidget& window, const QString& name) {
  window.move(0, 0);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QorColors::bgSoft);
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  window.resize(264, kHeight);
  window.window()->findChild<TextClipInspector*>()->resize(264, kHeight);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(400);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  return QDir().mkpath(folder) && screenOrWindow(window).save(folder + QLatin1Char('/') + name);
}

MotionClip caption(const QString& words, qint64 track) {
  MotionClip m = text(words, track, 0, 4);
  MotionLayer& l = m.spec.layers[0];
  l.fontName = QStringLiteral("DejaVu Sans");
  l.fontWeight = QStringLiteral("bold");
  l.sizeRel = 0.05;
  l.y = 0.82;
  return m;
}

TEST_F(TextFixture, TextInspectorScreenshotSingle) {
  MotionClip m = caption(QStringLiteral("Where the river bends"), 1);
  MotionLayer& l = m.spec.layers[0];
  l.shadowColorHex = QStringLiteral("#000000");
  l.backgroundHex = QStringLiteral("#0A0A0A");
  l.backgroundOpacity = 0.65;
  l.blur = 2;
  l.tracking = 0.04;
  m.behindSubject = SubjectMaskMode::person();
  ProjectState doc;
  doc.motions = {m};
  open(doc, {m.id});
  EXPECT_TRUE(save(*window, QStringLiteral("text-inspector-single.png")));
}

TEST_F(TextFixture, TextInspectorScreenshotNobodyBehind) {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/screenshot-nobody");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString grey = dir + QStringLiteral("/grey.mp4");
  if (!QFile::exists(grey))
    ASSERT_TRUE(
        TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=30:d=4", "-c:v",
                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", grey}));
  // Nobody found; held until the first picture is taken.
  std::atomic<bool> hold{true};
  SubjectMaskCache cache(
      SubjectMaskCache::Options{s.root.filePath(QStringLiteral("mattes")),
                                [&hold](const QImage&, const SubjectMaskMode&, std::optional<int>) {
                                  while (hold) QThread::msleep(2);
                                  return QImage();
                                }});
  SubjectMaskCache::useSharedForTesting(&cache);
  MotionClip m = caption(QStringLiteral("Where the river bends"), 1);
  ProjectState doc;
  doc.motions = {m};
  VideoClip v = video(0, 4, 0);
  v.sourceURL = QUrl::fromLocalFile(grey);
  doc.clips = {v};
  open(doc, {m.id});
  TextPositionCard& position = card<TextPositionCard>(QStringLiteral("position"));
  position.behindSwitch()->click();
  inspector->page()->ensureWidgetVisible(position.matteNote());
  EXPECT_TRUE(save(*window, QStringLiteral("text-inspector-finding.png")));
  hold = false;
  EXPECT_TRUE(TestSupport::waitUntil(
      [&] { return position.matteNote()->text() == QStringLiteral("no person found"); }));
  EXPECT_TRUE(save(*window, QStringLiteral("text-inspector-no-person.png")));
  ASSERT_TRUE(cache.waitForIdle(TestSupport::hangGuardMs()));
  SubjectMaskCache::useSharedForTesting(&masks);
}

TEST_F(TextFixture, TextInspectorScreenshotBatch) {
  MotionClip a = caption(QStringLiteral("One"), 1), b = caption(QStringLiteral("Two"), 1),
             c = caption(QStringLiteral("Three"), 2);
  a.spec.layers[0].strokeColorHex = QStringLiteral("#DC2626");
  ProjectState doc;
  doc.ratio = CanvasRatio::vertical;
  doc.motions = {a, b, c};
  open(doc, {a.id, b.id, c.id});
  inspector->applyStyle(QStringLiteral("cine-clean"));
  inspector->refineCard()->field()->setPlainText(QStringLiteral("Make these feel calmer"));
  EXPECT_TRUE(save(*window, QStringLiteral("text-inspector-batch.png")));
  // The end of the page: the style marked, the refine prompt.
  inspector->page()->verticalScrollBar()->setValue(
      inspector->page()->verticalScrollBar()->maximum());
  QTest::qWait(100);
  EXPECT_TRUE(save(*window, QStringLiteral("text-inspector-batch-end.png")));
}

}  // namespace
