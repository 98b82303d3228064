// Pictures of the video-clip inspector, saved in <build>/tests/screenshots/:
// the colour page with a finished read and the camera card offering its
// conversion (inspector-color.png), and the main page of a generated clip
// (inspector-generated.png), and the colour and sound pages of a graded clip
// with three stages and a linked sound (inspector-color-page.png,
// inspector-sound-page.png). Under Xvfb (scripts/screenshot-inspector.sh)
// they are grabs of the X screen; on the offscreen platform, of what Qt drew.

#include "VideoCardFakes.h"

#include "Design/QorColors.h"
#include "support/TestSupport.h"
#include "UI/Inspector/CameraCard.h"
#include "UI/Inspector/CameraSiblingsRow.h"
#include "UI/Inspector/ColorReadCard.h"
#include "UI/Inspector/GeneratedShotCard.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QDir>
#include <QScreen>

namespace {

using namespace InspectorTest;
using Page = VideoClipInspector::Page;

QImage screenOrWindow(QWidget& window) {
  QApplication::processEvents();
  // A window taller or wider than the screen would be cut by a screen grab.
  const QSize screen = window.screen()->geometry().size();
  if (window.width() > screen.width() || window.height() > screen.height())
    return window.grab().toImage();
  QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
  if (shot.isNull() || shot.toImage().pixelColor(2, 2) != QorColors::bgSoft) shot = window.grab();
  return shot.toImage();
}

struct Window {
  Services s;
  CardFakes f;
  Page page;
  std::unique_ptr<QWidget> frame;
  VideoClipInspector* inspector = nullptr;

  explicit Window(Page p) : page(p) {}
  // Builds the inspector once the fakes hold their answers.
  void open(const ProjectState& doc, int clip) {
    s.store.load(doc);
    frame = std::make_unique<QWidget>();
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, QorColors::bgSoft);
    frame->setPalette(pal);
    frame->move(0, 0);
    frame->resize(264, 720);
    inspector = new VideoClipInspector(
        InspectorEnvironment(s.store, s.ui, s.engine, f.services()), s.store.state().clips.at(clip),
        VideoClipInspector::PageBinding{[this] { return page; }, [this](Page q) { page = q; }},
        frame.get());
    inspector->resize(264, 720);
  }
  bool save(const QString& name) {
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) return false;
    QTest::qWait(300);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    return QDir().mkpath(folder) && screenOrWindow(*frame).save(folder + QLatin1Char('/') + name);
  }
};

TEST(InspectorScreenshot, ColorPageWithReadAndCamera) {
  ProjectState doc;
  for (int i = 0; i < 4; ++i) {
    VideoClip c = clipOf(QStringLiteral("/shoot/C000%1.MP4").arg(i + 1), i * 4, 4);
    c.name = QStringLiteral("C000%1.MP4").arg(i + 1);
    doc.clips.append(c);
  }
  Window w(Page::color);
  const CameraInfo fx3 = camera(
      QStringLiteral("sony"), QStringLiteral("Sony FX3"), CameraLog::slog3,
      QStringLiteral("Sony make tag, and the picture reads flat: raised blacks, soft whites and "
                     "weak colour."));
  for (int i = 0; i < 4; ++i)
    w.f.cameras.insert(QStringLiteral("/shoot/C000%1.MP4").arg(i + 1), fx3);
  w.f.measured.median = 38.4;
  w.f.measured.blackPoint = 9.6;
  w.f.measured.whitePoint = 81.2;
  w.f.measured.warmth = 4.3;
  w.f.measured.saturation = 14.8;
  ColorRead::Skin skin;
  skin.offset = 3.2;
  w.f.measured.skin = skin;
  w.f.measured.read = QStringLiteral(
      "Flat, low-contrast frame: lifted blacks and dull whites, a slight warm cast; skin sits "
      "near the skin line.");
  w.open(doc, 0);
  w.f.fireTimers();
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return w.inspector->colorReadCard()->read().has_value(); }, 5000));
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return w.inspector->cameraCard()->info().has_value(); }, 5000));
  EXPECT_TRUE(w.save(QStringLiteral("inspector-color.png")));

  // After a conversion: the siblings row offers the other three clips.
  w.inspector->cameraCard()->setInput(CameraLog::slog3);
  w.inspector->showClip(w.s.store.state().clips.at(0));
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return w.inspector->cameraCard()->siblings()->siblingIDs().size() == 3; }, 5000));
  EXPECT_TRUE(w.save(QStringLiteral("inspector-color-siblings.png")));
}

TEST(InspectorScreenshot, GeneratedShotAuditioning) {
  ProjectState doc;
  doc.clips.append(clipOf(QStringLiteral("/shoot/a.mov"), 0, 4));
  VideoClip gen = clipOf(QStringLiteral("/gen/bridge.mp4"), 4, 3);
  gen.name = QStringLiteral("Bridge shot");
  gen.genSpec = GenVideoSpec{QStringLiteral("The gull lifts off the rail and the camera follows it "
                                            "out over the harbour"),
                             3, QStringLiteral("veo")};
  doc.clips.append(gen);
  Window w(Page::root);
  w.f.takes.setGroups({takeGroup(gen.id, false, false)});
  w.open(doc, 1);
  EXPECT_TRUE(w.save(QStringLiteral("inspector-generated.png")));
}

TEST(InspectorScreenshot, ColorAndSoundPagesOfAGradedClip) {
  ProjectState doc;
  VideoClip v = clipOf(QStringLiteral("/shoot/C0001.MP4"), 0, 6);
  v.name = QStringLiteral("C0001.MP4");
  GradeSettings g;
  g.exposure = 0.35;
  g.contrast = 12;
  g.saturation = -8;
  g.temperature = 14;
  g.wheels.shadows = {-6, 2, 18};
  g.wheels.highlights = {24, 10, -4};
  g.lutName = QStringLiteral("Warm Film");
  g.lutMix = 60;
  v.setPrimaryGrade(g);
  ClipEffect hue = ClipEffect::make(ClipEffect::Kind::hueShift);
  HueShift h;
  h.centerHue = 200;
  h.satScale = 0.6;
  hue.hueShifts = QList<HueShift>{h};
  ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
  vignette.vignette = VignetteSettings{};
  ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
  blur.blurRadius = 12.9;
  EffectMask mask;
  mask.kind = EffectMask::Kind::subject;
  blur.mask = mask;
  blur.enabled = false;
  v.effects += {hue, vignette, blur};
  v.linkID = QUuid::createUuid();
  v.isMuted = true;
  doc.clips.append(v);
  AudioClip a = audio(0, 6);
  a.linkID = v.linkID;
  a.volume = 0.8;
  a.fadeIn = 1.5;
  doc.audio.append(a);
  {
    Window w(Page::color);
    // The read of a graded, slightly warm frame.
    w.f.measured.median = 46.2;
    w.f.measured.blackPoint = 4.1;
    w.f.measured.whitePoint = 93.5;
    w.f.measured.warmth = 7.8;
    w.f.measured.saturation = 21.4;
    w.f.measured.read = QStringLiteral(
        "Bright, punchy frame with a warm cast; blacks and whites sit inside the range.");
    w.open(doc, 0);
    w.frame->resize(264, 1500);
    w.inspector->resize(264, 1500);
    w.f.fireTimers();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return w.inspector->colorReadCard()->read().has_value(); }, 5000));
    EXPECT_TRUE(w.save(QStringLiteral("inspector-color-page.png")));
  }
  {
    Window w(Page::sound);
    w.open(doc, 0);
    EXPECT_TRUE(w.save(QStringLiteral("inspector-sound-page.png")));
  }
}

}  // namespace
