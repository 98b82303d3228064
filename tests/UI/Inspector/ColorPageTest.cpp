// The video inspector's colour page: the wheels (picks, the amount slider,
// one undo step per gesture), the look (choosing, clearing, importing .cube
// files), the look chain (badge, moves, the primary grade moving) and
// "Reset all color", driven through the real widgets.

#include "UI/Inspector/ColorPage.h"

#include "VideoCardFakes.h"

#include "Engine/Effects/CubeLUT.h"
#include "UI/Inspector/EffectRow.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/LookChainCard.h"
#include "UI/Inspector/LutCard.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/VideoClipInspector.h"
#include "UI/Inspector/WheelRow.h"

#include <QColorDialog>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

using namespace InspectorTest;
using Page = VideoClipInspector::Page;
using Wheel = ColorWheels::Wheel;

struct ColorPageTest : ::testing::Test {
  Services s;
  CardFakes f;
  Page page = Page::color;
  QStringList chosen;  // what the injected open dialog returns
  std::unique_ptr<VideoClipInspector> inspector;

  void open(const ProjectState& doc) {
    s.store.load(doc);
    auto services = f.services();
    services->chooseCubeFiles = [this](QWidget*) { return chosen; };
    inspector = std::make_unique<VideoClipInspector>(
        InspectorEnvironment(s.store, s.ui, s.engine, services), s.store.state().clips.at(0),
        VideoClipInspector::PageBinding{[this] { return page; }, [this](Page p) { page = p; }});
    inspector->resize(264, 1600);
    inspector->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  }
  void refresh() { inspector->showClip(s.store.state().clips.at(0)); }
  ColorPage& colorPage() { return *inspector->colorPage(); }
  GradeSettings grade() { return s.store.state().clips.at(0).primaryGrade(); }
  qsizetype steps() { return s.store.undoStack().size(); }
};

ClipEffect stage(ClipEffect::Kind kind) {
  ClipEffect e = ClipEffect::make(kind);
  if (kind == ClipEffect::Kind::blur) e.blurRadius = 8;
  if (kind == ClipEffect::Kind::grade) e.grade = GradeSettings{};
  return e;
}

TEST(WheelMath, PicksAndScaling) {
  EXPECT_EQ(WheelRow::amount({0, 0, 0}), 0);
  EXPECT_EQ(WheelRow::amount({10, -40, 5}), 40);
  const Wheel red = WheelRow::picked({0, 0, 0}, QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(WheelRow::amount(red), 20);
  EXPECT_EQ(WheelRow::picked({10, 0, 0}, QColor(128, 128, 128)), (Wheel{0, 0, 0}));
  EXPECT_DOUBLE_EQ(WheelRow::amount(WheelRow::picked({0, 0, 60}, QColor(0, 0, 255))), 60);
  EXPECT_EQ(WheelRow::scaled({40, -20, 10}, 80), (Wheel{80, -40, 20}));
  EXPECT_EQ(WheelRow::scaled({0.3, 0, 0}, 80), (Wheel{0.3, 0, 0}));  // "off": no change
  EXPECT_EQ(WheelRow::amountText(0.49), QStringLiteral("off"));
  EXPECT_EQ(WheelRow::amountText(39.9), QStringLiteral("39"));
}

TEST_F(ColorPageTest, WheelGesturesAreOneStepEach) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  WheelRow& shadows = *colorPage().wheelRows().at(0);
  EXPECT_EQ(shadows.valueLabel()->text(), QStringLiteral("off"));
  // The amount slider does nothing while the wheel is off.
  shadows.slider()->setValue(60);
  EXPECT_EQ(grade().wheels.shadows, (Wheel{0, 0, 0}));
  EXPECT_EQ(steps(), 0);

  // The picker: every colour it reports is written live; closing it is one step.
  QTest::mouseClick(shadows.swatchButton(), Qt::LeftButton);
  ASSERT_NE(shadows.picker(), nullptr);
  shadows.picker()->setCurrentColor(QColor(255, 0, 0));
  shadows.picker()->setCurrentColor(QColor(0, 0, 255));
  EXPECT_DOUBLE_EQ(WheelRow::amount(grade().wheels.shadows), 20);
  EXPECT_EQ(steps(), 0);
  shadows.picker()->close();
  EXPECT_EQ(steps(), 1);
  refresh();
  EXPECT_EQ(shadows.valueLabel()->text(), QStringLiteral("20"));

  // A wheel at 40 keeps its direction when the slider goes to 80.
  s.store.mutate([](ProjectState& st) {
    GradeSettings g = st.clips.at(0).primaryGrade();
    g.wheels.shadows = {40, -20, 10};
    st.clips[0].setPrimaryGrade(g);
  });
  refresh();
  const qsizetype before = steps();
  shadows.slider()->setValue(80);
  EXPECT_EQ(grade().wheels.shadows, (Wheel{80, -40, 20}));
  EXPECT_EQ(steps(), before + 1);
  QTest::mouseClick(shadows.resetButton(), Qt::LeftButton);
  EXPECT_EQ(grade().wheels.shadows, (Wheel{0, 0, 0}));
  EXPECT_EQ(steps(), before + 2);
}

TEST_F(ColorPageTest, EachGradeSliderDragIsOneStepAndTheFirstMakesAHiddenStage) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  const QList<QorSliderRow*> rows = colorPage().gradeRows();
  ASSERT_EQ(rows.size(), 9);
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows.at(i)->options().label.toStdString());
    const qint64 revision = s.store.revision();
    QorSliderRow& row = *rows.at(i);
    dragSlider(row, row.bandRect().left() + 10,
               {row.bandRect().left() + 30, row.bandRect().right() - 5});
    EXPECT_EQ(steps(), i + 1);
    EXPECT_EQ(s.store.revision(), revision + 1);
    refresh();
  }
  // The grade stage the first drag made is the primary: not in the chain.
  EXPECT_EQ(s.store.state().clips.at(0).effects.size(), 1);
  EXPECT_TRUE(colorPage().lookChain()->isHidden());
}

TEST_F(ColorPageTest, ChoosingClearingAndImportingLooks) {
  CubeLUT::registerBuiltIns();
  ProjectState doc;
  VideoClip v = video(0, 4);
  GradeSettings g;
  g.lutMix = 0;
  v.setPrimaryGrade(g);
  doc.clips.append(v);
  open(doc);
  LutCard& look = *colorPage().lutCard();
  QorDropdown& menu = *look.dropdown();
  EXPECT_EQ(menu.shownText(), QStringLiteral("No look"));
  EXPECT_TRUE(look.mixRow()->isHidden());
  const QStringList names = menu.options();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  inspector->setLUT(QStringLiteral("Silver"));
  EXPECT_EQ(grade().lutMix, 100);  // a look chosen at mix 0 gets 100
  refresh();
  EXPECT_FALSE(look.mixRow()->isHidden());
  s.store.mutate([](ProjectState& st) {
    GradeSettings h = st.clips.at(0).primaryGrade();
    h.lutMix = 35;
    st.clips[0].setPrimaryGrade(h);
  });
  inspector->setLUT(QStringLiteral("Warm Film"));
  EXPECT_EQ(grade().lutMix, 35);
  refresh();
  QTest::mouseClick(&menu, Qt::LeftButton);
  QTest::mouseClick(menu.rows().at(0), Qt::LeftButton);  // "No look"
  EXPECT_EQ(grade().lutName, std::nullopt);
  EXPECT_EQ(grade().lutMix, 35);
  refresh();
  EXPECT_TRUE(look.mixRow()->isHidden());

  // Import [bad, B, C]: B is applied, B and C registered, "bad" named.
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
  };
  QByteArray cube = "LUT_3D_SIZE 2\n";
  for (int i = 0; i < 8; ++i)
    cube += QByteArray::number(i & 1) + ' ' + QByteArray::number((i >> 1) & 1) + ' ' +
            QByteArray::number((i >> 2) & 1) + '\n';
  chosen = {write(QStringLiteral("bad.cube"), "not a cube"),
            write(QStringLiteral("Bleach B.cube"), cube),
            write(QStringLiteral("Cold C.cube"), cube)};
  const qsizetype before = steps();
  QTest::mouseClick(look.importRow(), Qt::LeftButton);
  EXPECT_EQ(grade().lutName, std::optional<QString>(QStringLiteral("Bleach B")));
  EXPECT_TRUE(CubeLUT::names().contains(QStringLiteral("Cold C")));
  EXPECT_EQ(steps(), before + 1);
  EXPECT_FALSE(look.failureLabel()->isHidden());
  EXPECT_EQ(look.failureLabel()->text(), QStringLiteral("Couldn't import bad.cube."));
}

TEST_F(ColorPageTest, LookChainBadgeMovesAndThePrimaryGrade) {
  ProjectState doc;
  VideoClip v = video(0, 4);
  GradeSettings g;
  g.exposure = 0.5;
  v.setPrimaryGrade(g);  // the primary grade stage, first
  v.effects.append(stage(ClipEffect::Kind::blur));
  ClipEffect second = stage(ClipEffect::Kind::grade);
  second.grade->contrast = 30;
  v.effects.append(second);
  doc.clips.append(v);
  open(doc);
  LookChainCard& chain = *colorPage().lookChain();
  ASSERT_FALSE(chain.isHidden());
  EXPECT_EQ(chain.title()->badge(), std::optional<QString>(QStringLiteral("2")));
  const QList<EffectRow*> rows = chain.rows();
  ASSERT_EQ(rows.size(), 2);
  // The first listed stage sits below the primary: it may move up.
  EXPECT_TRUE(rows.at(0)->upButton()->isEnabled());

  // Moving the last stage down changes nothing but is still one step.
  const QList<ClipEffect> stack = s.store.state().clips.at(0).effects;
  inspector->moveEffect(second.id, +1);
  EXPECT_EQ(s.store.state().clips.at(0).effects, stack);
  EXPECT_EQ(steps(), 1);

  // Moving the unmasked grade stage to the front makes it the primary.
  inspector->moveEffect(second.id, -1);
  inspector->moveEffect(second.id, -1);
  refresh();
  EXPECT_EQ(s.store.state().clips.at(0).primaryGradeID(), std::optional<QUuid>(second.id));
  EXPECT_EQ(grade().contrast, 30);
  ASSERT_EQ(chain.rows().size(), 2);
  EXPECT_EQ(chain.rows().at(0)->effect().kind, ClipEffect::Kind::grade);  // the former primary

  // The hover buttons remove a stage.
  EffectRow& blur = *chain.rows().at(1);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&blur, &enter);
  ASSERT_TRUE(blur.hovering());
  QTest::mouseClick(blur.removeButton(), Qt::LeftButton);
  EXPECT_EQ(s.store.state().clips.at(0).effects.size(), 2);
  refresh();
  EXPECT_EQ(chain.title()->badge(), std::optional<QString>(QStringLiteral("1")));
}

TEST_F(ColorPageTest, ResetAllColor) {
  const struct {
    const char* name;
    double skinProtect;
    bool blurStage;
    bool offered;
  } cases[] = {
      {"neutral, no stages", 0, false, false},
      {"only skin protect", 40, false, false},
      {"a blur stage", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    VideoClip v = video(0, 4);
    v.grade.skinProtect = c.skinProtect;
    if (c.blurStage) v.effects.append(stage(ClipEffect::Kind::blur));
    doc.clips.append(v);
    open(doc);
    EXPECT_EQ(!colorPage().resetRow()->isHidden(), c.offered);
    if (!c.offered) continue;
    QTest::mouseClick(colorPage().resetRow(), Qt::LeftButton);
    EXPECT_TRUE(s.store.state().clips.at(0).effects.isEmpty());
    EXPECT_TRUE(grade().isNeutral());
    refresh();
    EXPECT_TRUE(colorPage().resetRow()->isHidden());
  }
}

TEST(EffectRowText, TitlesAndDetails) {
  const auto hue = [](double center, double delta, double sat) {
    ClipEffect e = ClipEffect::make(ClipEffect::Kind::hueShift);
    HueShift h;
    h.centerHue = center;
    h.hueDelta = delta;
    h.satScale = sat;
    e.hueShifts = QList<HueShift>{h};
    return e;
  };
  ClipEffect curves = ClipEffect::make(ClipEffect::Kind::curves);
  curves.curves = CurveSet{{{0, 0}, {1, 1}}, {{0, 0}, {0.5, 0.6}, {1, 1}}, {}, {}};
  ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
  blur.blurRadius = 12.9;
  ClipEffect huge = ClipEffect::make(ClipEffect::Kind::blur);
  huge.blurRadius = 1e300;
  ClipEffect nan = ClipEffect::make(ClipEffect::Kind::blur);
  nan.blurRadius = std::nan("");
  const struct {
    const char* name;
    ClipEffect effect;
    QString title;
    std::optional<QString> detail;
  } cases[] = {
      {"hue, less saturation", hue(200, 9, 0.6), "hue", QStringLiteral("\u221240% at 200\u00B0")},
      {"hue, more saturation, no turn", hue(200, 0, 1.2), "hue", QStringLiteral("200\u00B0")},
      {"hue turned", hue(200, -15.7, 1), "hue", QStringLiteral("200\u00B0 \u2192 -15\u00B0")},
      {"truncation after the arithmetic", hue(30, 0, 0.9), "hue",
       QStringLiteral("\u22129% at 30\u00B0")},
      {"curves", curves, "curves", QStringLiteral("5 points")},
      {"curves without curves", ClipEffect::make(ClipEffect::Kind::curves), "curves",
       QStringLiteral("0 points")},
      {"blur", blur, "blur", QStringLiteral("12px")},
      {"aberration without settings", ClipEffect::make(ClipEffect::Kind::chromaAb), "aberration",
       QStringLiteral("0px")},
      {"huge blur is clamped", huge, "blur", QStringLiteral("9223372036854774784px")},
      {"blur that is not a number", nan, "blur", QStringLiteral("\u2013px")},
      {"grade", ClipEffect::make(ClipEffect::Kind::grade), "grade", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EffectRow::title(c.effect), c.title);
    EXPECT_EQ(EffectRow::detail(c.effect), c.detail);
  }
}

TEST(EffectRowView, OffStagesMasksAndHoverButtons) {
  ClipEffect e = ClipEffect::make(ClipEffect::Kind::grade);
  e.enabled = false;
  EffectMask mask;
  mask.kind = EffectMask::Kind::subject;
  e.mask = mask;
  int ups = 0, downs = 0;
  QWidget host;
  auto* row = new EffectRow(e, false, QorSliderBinding{},
                            {{}, [&] { ++ups; }, [&] { ++downs; }, {}}, &host);
  host.resize(240, 80);
  row->resize(240, 60);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(row->toggleButton()->glyph(), StageButton::Glyph::circle);
  EXPECT_EQ(row->toggleButton()->toolTip(), QStringLiteral("Enable this stage"));
  EXPECT_TRUE(row->amountRow()->isHidden());
  EXPECT_EQ(row->maskTip(), QStringLiteral("Subject mask"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);      // wherever the pointer started
  EXPECT_TRUE(row->upButton()->isHidden());  // absent until hovered
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(row, &enter);
  ASSERT_FALSE(row->upButton()->isHidden());
  QTest::mouseClick(row->upButton(), Qt::LeftButton);  // dimmed: no reaction
  QTest::mouseClick(row->downButton(), Qt::LeftButton);
  EXPECT_EQ(ups, 0);
  EXPECT_EQ(downs, 1);
  e.enabled = true;
  row->setEffect(e, true, QorSliderBinding{});
  EXPECT_FALSE(row->amountRow()->isHidden());
  EXPECT_EQ(row->toggleButton()->toolTip(), QStringLiteral("Disable this stage"));
}

}  // namespace
