// Pictures of the text inspector, saved in <build>/tests/screenshots/: the
// single page of a caption with a shadow, a pill and a soft blur placed
// behind the person (text-inspector-single.png), and the batch page of
// three captions with a style applied and a prompt typed, at its top
// (text-inspector-batch.png) and scrolled to its end
// (text-inspector-batch-end.png). Under Xvfb
// (scripts/screenshot-text-inspector.sh) they are grabs of the X screen; on
// the offscreen platform, of what Qt drew.

#include "TextInspectorFixture.h"

#include "Design/QorColors.h"

#include "UI/Inspector/TextRefineCard.h"

#include <QDir>
#include <QScreen>
#include <QScrollBar>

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
