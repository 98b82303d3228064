// Pictures of the motion inspector, saved in <build>/tests/screenshots/: a
// lower third of text and shapes with its template controls
// (inspector-motion.png), and a web layer with its text slots and colour
// variables, then with one element pointed at on the canvas
// (inspector-motion-web.png, inspector-motion-element.png). Under Xvfb
// (scripts/screenshot-inspector.sh) they are grabs of the X screen; on the
// offscreen platform, of what Qt drew.

#include "MotionFixture.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScreen>

namespace {

using namespace MotionTest;
using InspectorTest::motion;

struct Shot {
  Inspector w;
  std::unique_ptr<QWidget> frame;

  void open(const MotionClip& clip, int height) {
    w.open(clip);
    frame = std::make_unique<QWidget>();
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, QorColors::bgSoft);
    frame->setPalette(pal);
    frame->move(0, 0);
    frame->resize(264, height);
    w.inspector->setParent(frame.get());
    w.inspector->resize(264, height);
    w.inspector->show();
  }
  bool save(const QString& name) {
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) return false;
    QTest::qWait(300);
    QApplication::processEvents();
    QImage shot;
    const QSize screen = frame->screen()->geometry().size();
    if (frame->height() <= screen.height()) {
      shot = frame->screen()->grabWindow(0, 0, 0, frame->width(), frame->height()).toImage();
      if (shot.isNull() || shot.pixelColor(2, 2) != QorColors::bgSoft) shot = QImage();
    }
    if (shot.isNull()) shot = frame->grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    return QDir().mkpath(folder) && shot.save(folder + QLatin1Char('/') + name);
  }
};

MotionControl knob(const QString& label, const QString& type, double min, double max,
                   std::optional<double> value, const QString& field) {
  MotionControl c;
  c.id = QUuid::createUuid().toString();
  c.label = label;
  c.type = type;
  c.min = min;
  c.max = max;
  c.numberValue = value;
  c.targets = {{0, std::nullopt, field}};
  return c;
}

TEST(InspectorScreenshotMotion, TextAndShapes) {
  MotionLayer bar = layer(Kind::rect);
  bar.colorHex = QStringLiteral("#A8C152");
  bar.animations = {MotionAnimation{}, MotionAnimation{}};
  MotionLayer dot = layer(Kind::circle);
  dot.colorHex = QStringLiteral("#DC2626");
  MotionLayer name = textLayer(QStringLiteral("Maya Okafor"));
  name.sizeRel = 0.075;
  name.animations = {MotionAnimation{}, MotionAnimation{}, MotionAnimation{}};
  MotionLayer role = textLayer(QStringLiteral("Director of photography"));
  role.colorHex = QStringLiteral("#7B9AAB");
  role.sizeRel = 0.035;
  MotionClip m = motion({bar, group({dot, name, role})}, 5);
  m.name = QStringLiteral("Lower third");
  m.prompt = QStringLiteral("A clean lower third for Maya with a green bar that slides in");
  MotionControl accent = knob("Accent", "color", 0, 1, std::nullopt, "colorHex");
  accent.stringValue = QStringLiteral("#A8C152");
  MotionControl font = knob("Font", "select", 0, 1, std::nullopt, "fontName");
  font.options = QList<QString>{"Inter", "Fraunces", "JetBrains Mono"};
  font.stringValue = QStringLiteral("Inter");
  m.spec.controls = {accent, font, knob("Slide", "number", 0, 1, 0.35, "opacity"),
                     knob("Hold", "number", 0, 6, 2.5, "startSec")};
  Shot shot;
  shot.open(m, 1300);
  EXPECT_TRUE(shot.save(QStringLiteral("inspector-motion.png")));
}

TEST(InspectorScreenshotMotion, WebLayerAndElement) {
  const QString html = QStringLiteral(
      "<style>:root { --qor-accent: #f59e0b; --qor-paper: #0a0a0a; }</style>"
      "<h1 data-qor-text=\"Headline\">Ship it on Friday</h1>"
      "<p data-qor-text=\"Kicker\">Release notes</p><div data-qor=\"badge\">v2</div>");
  MotionClip m = motion({webLayer(html)}, 4);
  m.name = QStringLiteral("Release card");
  Shot shot;
  shot.open(m, 900);
  EXPECT_TRUE(shot.save(QStringLiteral("inspector-motion-web.png")));

  // The headline was recoloured and baked again; the user points at it.
  shot.w.inspector->override({0}, QStringLiteral("Headline"), QStringLiteral("color"),
                             QStringLiteral("#F59E0B"));
  WebMotionBaker::Elements record;
  record.elements = {{QStringLiteral("Headline"), true, QStringLiteral("rgb(241, 236, 229)"),
                      QStringLiteral("rgb(10, 10, 10)"), 64}};
  const QString path = WebMotionBaker::Elements::sidecar(
      WebMotionBaker::Job(shot.w.clip().spec.layers[0], {1920, 1080}, 4));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(record.toJson()).toJson());
  f.close();
  shot.w.s.ui.setMotionFocus(MotionFocusTarget{m.id, {0}, QStringLiteral("Headline")});
  shot.w.refresh();
  EXPECT_TRUE(shot.save(QStringLiteral("inspector-motion-element.png")));
}

}  // namespace
