// The "controls" card: which widget each control gets, the number rows'
// ranges and readouts, live number drags as one undo step over every
// target, colour and option choices, and the background font install.

#include "MotionFixture.h"

#include "UI/Inspector/MotionTemplateControls.h"
#include "UI/Inspector/QorDropdown.h"

namespace {

using namespace MotionTest;
using InspectorTest::doubleClickLabel;
using InspectorTest::dragSlider;
using InspectorTest::motion;

MotionControl control(const QString& type, double min, double max,
                      std::optional<double> value = std::nullopt, QString field = "sizeRel") {
  MotionControl c;
  c.id = QUuid::createUuid().toString();
  c.label = QStringLiteral("Knob ") + type;
  c.type = type;
  c.min = min;
  c.max = max;
  c.numberValue = value;
  c.targets = {{0, std::nullopt, field}};
  return c;
}

TEST(MotionTemplateControls, NumberRowsRangeFormatAndReadout) {
  const struct {
    const char* name;
    MotionControl control;
    double lower, upper;
    QString text;
  } cases[] = {
      {"Color with a capital C is a number", control("Color", 0, 1, 0.5), 0, 1, "50%"},
      {"unit range rounds half away", control("number", 0, 1, 0.125), 0, 1, "13%"},
      {"0…1.001 is still a unit range", control("number", 0, 1.001, 0.5), 0, 1.001, "50%"},
      {"span 2 gives %.2f", control("number", -1, 1, 0.5), -1, 1, "0.50"},
      {"span 2.5 gives %.1f", control("number", 0, 2.5, 1.24), 0, 2.5, "1.2"},
      {"span 100 gives %.0f", control("number", 0, 100, 42.3), 0, 100, "42"},
      {"a seconds field", control("number", 0, 5, 1.5, "startSec"), 0, 5, "1.5s"},
      {"a Seconds field", control("", 0, 5, 2.5, "holdSeconds"), 0, 5, "2.5s"},
      {"a unit range wins over seconds", control("number", 0, 1, 0.5, "startSec"), 0, 1, "50%"},
      {"max not above min", control("number", 3, 3, 3), 3, 3.001, "3.00"},
      {"no value reads 0", control("number", 2, 10), 2, 10, "0.0"},
  };
  QList<MotionControl> all;
  for (const auto& c : cases) all.append(c.control);
  MotionClip m = motion({layer(Kind::rect)});
  m.spec.controls = all;
  Inspector w;
  MotionInspector& in = w.open(m);
  const QList<QWidget*> rows = in.controls()->rows();
  ASSERT_EQ(rows.size(), all.size());
  for (int i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto* row = qobject_cast<QorSliderRow*>(rows[i]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->options().lower, cases[i].lower);
    EXPECT_NEAR(row->options().upper, cases[i].upper, 1e-12);
    EXPECT_EQ(row->valueText(), cases[i].text);
    EXPECT_EQ(row->options().label, all[i].label.toLower());
  }
  // Without a value or a neutral the double-click goes to min.
  EXPECT_EQ(MotionTemplateControls::numberOptions(all.last()).neutral, 2);
  const qsizetype before = w.steps();
  doubleClickLabel(*qobject_cast<QorSliderRow*>(rows.last()));
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_EQ(w.clip().spec.controls.last().numberValue, 2.0);
}

TEST(MotionTemplateControls, ColourAndSelectRowsWithoutValues) {
  MotionControl colour = control("color", 0, 1);
  MotionControl choice = control("select", 0, 1);
  choice.options.reset();
  MotionClip m = motion({layer(Kind::rect)});
  m.spec.controls = {colour, choice};
  Inspector w;
  MotionInspector& in = w.open(m);
  auto* knob = qobject_cast<KnobColorRow*>(in.controls()->rows()[0]);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->hex(), QStringLiteral("#F1ECE5"));
  auto* menu = in.controls()->rows()[1]->findChild<QorDropdown*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->shownText(), QStringLiteral("choose"));
  EXPECT_EQ(menu->width(), 132);
  QTest::mouseClick(menu, Qt::LeftButton);
  ASSERT_TRUE(menu->isPresented());
  EXPECT_EQ(menu->rows().size(), 1);  // the placeholder alone

  // Every reported colour is its own step, the same colour again too, and
  // reaches the control's target.
  const qsizetype before = w.steps();
  pickSwatch(*knob, QStringLiteral("#A8C152"));
  pickSwatch(*knob, QStringLiteral("#A8C152"));
  EXPECT_EQ(w.steps(), before + 2);
  EXPECT_EQ(w.clip().spec.controls[0].stringValue, QStringLiteral("#A8C152"));
}

TEST(MotionTemplateControls, NumberDragMovesEveryTargetLiveAsOneStep) {
  MotionControl size = control("number", 0, 100, 10);
  size.targets = {{0, std::nullopt, "opacity"}, {1, std::nullopt, "opacity"}};
  size.min = 0;
  size.max = 1;
  size.numberValue = 0.2;
  MotionClip m = motion({layer(Kind::rect, 0.2), layer(Kind::circle, 0.2)});
  m.spec.controls = {size};
  Inspector w;
  MotionInspector& in = w.open(m);
  auto* row = qobject_cast<QorSliderRow*>(in.controls()->rows()[0]);
  ASSERT_NE(row, nullptr);
  const qsizetype before = w.steps();
  const QRectF band = row->bandRect();
  dragSlider(*row, band.left() + band.width() * 0.5, {band.left() + band.width() * 0.8});
  const double v = *w.clip().spec.controls[0].numberValue;
  EXPECT_GT(v, 0.7);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[0].opacity, v);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[1].opacity, v);
  EXPECT_DOUBLE_EQ(w.s.engine.timeline().motions[0].spec->layers[1].opacity, v);
  EXPECT_EQ(w.steps(), before + 1);
  w.s.store.undo();
  EXPECT_EQ(w.clip().spec.controls[0].numberValue, 0.2);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[0].opacity, 0.2);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[1].opacity, 0.2);
}

TEST(MotionTemplateControls, FontChoiceInstallsInTheBackground) {
  MotionControl font = control("select", 0, 1, std::nullopt, "fontName");
  font.options = QList<QString>{"Inter", "Fraunces", "Nowhere Sans"};
  MotionClip m = motion({textLayer(QStringLiteral("Hi"))});
  m.spec.controls = {font};
  Inspector w;
  w.fonts.installed = {QStringLiteral("Inter")};
  MotionInspector& in = w.open(m);
  const QString id = m.spec.controls[0].id;
  const PreviewTimeline blank = PreviewTimeline::empty();

  // Installed: one step, nothing fetched.
  qsizetype before = w.steps();
  in.applyStringControl(id, QStringLiteral("Inter"));
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_EQ(w.clip().spec.layers[0].fontName, QStringLiteral("Inter"));
  EXPECT_TRUE(w.fonts.ensured.isEmpty());

  // Missing: one step at once, the install, one more refresh when it ends.
  before = w.steps();
  in.applyStringControl(id, QStringLiteral("Fraunces"));
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_EQ(w.clip().spec.layers[0].fontName, QStringLiteral("Fraunces"));
  EXPECT_EQ(w.fonts.ensured, QStringList{QStringLiteral("Fraunces 400,700")});
  w.s.engine.setTimeline(blank);
  w.fonts.finish(true);
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !w.s.engine.timeline().motions.isEmpty(); }));
  EXPECT_EQ(w.steps(), before + 1);

  // A failed install is silent: the name stays, no refresh follows.
  in.applyStringControl(id, QStringLiteral("Nowhere Sans"));
  w.s.engine.setTimeline(blank);
  w.fonts.finish(false);
  QTest::qWait(50);
  EXPECT_TRUE(w.s.engine.timeline().motions.isEmpty());
  EXPECT_EQ(w.clip().spec.layers[0].fontName, QStringLiteral("Nowhere Sans"));

  // A control the agent removed meanwhile: nothing is recorded.
  w.s.store.mutate([](ProjectState& s) { s.motions[0].spec.controls.clear(); });
  before = w.steps();
  in.applyStringControl(id, QStringLiteral("Inter"));
  EXPECT_EQ(w.steps(), before);
  EXPECT_EQ(in.numberControlBinding(id).get(), 0);
}

}  // namespace
