// A real mouse drag on each slider of the colour and sound pages not
// covered elsewhere (volume, fade out, look mix, a stage's amount, a
// wheel's amount) changes the document, is one undo step and one revision.

#include "VideoCardFakes.h"

#include "Engine/Effects/CubeLUT.h"
#include "UI/Inspector/ColorPage.h"
#include "UI/Inspector/EffectRow.h"
#include "UI/Inspector/LookChainCard.h"
#include "UI/Inspector/LutCard.h"
#include "UI/Inspector/SoundPage.h"
#include "UI/Inspector/VideoClipInspector.h"
#include "UI/Inspector/WheelRow.h"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

using namespace InspectorTest;
using Page = VideoClipInspector::Page;

// Presses the slider's handle, moves to `toFraction` of its width in three
// moves and releases there.
void dragHandle(QSlider& slider, double toFraction) {
  QStyleOptionSlider opt;
  opt.initFrom(&slider);
  opt.orientation = slider.orientation();
  opt.minimum = slider.minimum();
  opt.maximum = slider.maximum();
  opt.sliderPosition = slider.sliderPosition();
  opt.sliderValue = slider.value();
  opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  const QPoint from =
      slider.style()
          ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider)
          .center();
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, from);
  const double to = slider.width() * toFraction;
  QPoint at = from;
  for (int k = 1; k <= 3; ++k) {
    at = QPoint(int(from.x() + (to - from.x()) * k / 3), from.y());
    QMouseEvent move(QEvent::MouseMove, at, slider.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
  }
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, at);
}

VideoClip gradedClip(const QUuid& stage) {
  VideoClip v = video(0, 6);
  v.volume = 0.5;
  v.fadeOut = 1;
  GradeSettings g;
  g.exposure = 0.2;
  g.lutName = QStringLiteral("Warm Film");
  g.lutMix = 40;
  g.wheels.midtones = {30, -10, 5};
  v.setPrimaryGrade(g);
  ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
  vignette.id = stage;
  vignette.vignette = VignetteSettings{};
  vignette.amount = 50;
  v.effects.append(vignette);
  return v;
}

TEST(InspectorSliderDrag, EachDragIsOneStepAndOneRevision) {
  CubeLUT::registerBuiltIns();
  const QUuid stage = QUuid::createUuid();
  const auto stageAmount = [stage](const VideoClip& c) {
    for (const ClipEffect& e : c.effects)
      if (e.id == stage) return e.amount;
    return -1.0;
  };
  const struct {
    const char* name;
    Page page;
    std::function<QWidget*(VideoClipInspector&)> control;
    std::function<double(const VideoClip&)> value;
  } cases[] = {
      {"volume", Page::sound, [](VideoClipInspector& i) { return i.soundPage()->cards().volume; },
       [](const VideoClip& c) { return c.volume; }},
      {"fade out", Page::sound,
       [](VideoClipInspector& i) { return i.soundPage()->cards().fadeOut; },
       [](const VideoClip& c) { return c.fadeOut; }},
      {"look mix", Page::color,
       [](VideoClipInspector& i) { return i.colorPage()->lutCard()->mixRow(); },
       [](const VideoClip& c) { return c.primaryGrade().lutMix; }},
      {"stage amount", Page::color,
       [](VideoClipInspector& i) { return i.colorPage()->lookChain()->rows().at(0)->amountRow(); },
       stageAmount},
      {"wheel amount", Page::color,
       [](VideoClipInspector& i) { return i.colorPage()->wheelRows().at(1)->slider(); },
       [](const VideoClip& c) { return WheelRow::amount(c.primaryGrade().wheels.midtones); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Services s;
    CardFakes f;
    Page page = c.page;
    ProjectState doc;
    doc.clips.append(gradedClip(stage));
    s.store.load(doc);
    VideoClipInspector inspector(
        InspectorEnvironment(s.store, s.ui, s.engine, f.services()), s.store.state().clips.at(0),
        VideoClipInspector::PageBinding{[&page] { return page; }, [&page](Page p) { page = p; }});
    inspector.resize(264, 1600);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    QWidget* control = c.control(inspector);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisibleTo(&inspector));
    const double before = c.value(s.store.state().clips.at(0));
    const qint64 revision = s.store.revision();

    if (auto* row = qobject_cast<QorSliderRow*>(control)) {
      const QRectF band = row->bandRect();
      dragSlider(*row, band.center().x(),
                 {band.center().x() + 10, band.left() + band.width() * 0.85});
    } else {
      auto* slider = qobject_cast<QSlider*>(control);
      ASSERT_NE(slider, nullptr);
      dragHandle(*slider, 0.85);
    }

    const VideoClip& after = s.store.state().clips.at(0);
    EXPECT_GT(c.value(after), before);
    EXPECT_EQ(s.store.undoStack().size(), 1);
    EXPECT_EQ(s.store.revision(), revision + 1);
    if (c.page == Page::color) {  // the other colour settings are kept
      EXPECT_EQ(after.primaryGrade().exposure, 0.2);
      EXPECT_EQ(after.effects.size(), 2);  // the primary grade and the vignette
    }
    // Undo gives the value back.
    s.store.undo();
    EXPECT_EQ(c.value(s.store.state().clips.at(0)), before);
  }
}

}  // namespace
