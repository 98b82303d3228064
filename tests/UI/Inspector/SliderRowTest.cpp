// The slider row's drag protocol over a real store: one undo step per drag,
// none when unchanged, a double click on the label as its own step, the
// fill's origin, the value text's colour, and a disabled row.

#include "UI/Inspector/QorSliderRow.h"

#include "InspectorFixture.h"

#include "Design/QorColors.h"
#include "Engine/Project/ProjectStore.h"

namespace {

using namespace InspectorTest;

// A row over the first clip's opacity, 200 px wide, shown.
struct SliderFixture : ::testing::Test {
  Services s;
  std::unique_ptr<QorSliderRow> row;

  void make(QorSliderRow::Options o) {
    ProjectState doc;
    doc.clips.append(video(0, 4));
    s.store.load(doc);
    auto binding = QorSliderBinding::overStore(
        s.store, [this] { return s.store.state().clips.at(0).opacity; },
        [this](double v) {
          ProjectState next = s.store.state();
          next.clips[0].opacity = v;
          s.store.setState(next);
        });
    row = std::make_unique<QorSliderRow>(o, binding);
    row->resize(200, row->sizeHint().height());
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get()));
  }

  void setOpacity(double v) {
    ProjectState next = s.store.state();
    next.clips[0].opacity = v;
    s.store.load(next);
  }
  double opacity() const { return s.store.state().clips.at(0).opacity; }
  int steps() const { return int(s.store.undoStack().size()); }
};

QorSliderRow::Options percent() {
  QorSliderRow::Options o;
  o.label = QStringLiteral("opacity");
  o.lower = 0;
  o.upper = 1;
  o.neutral = 1;
  o.display = &QorSliderRow::percentText;
  return o;
}

TEST_F(SliderFixture, ADragIsOneUndoStepAndAnUnchangedOneIsNone) {
  make(percent());
  const qint64 revision = s.store.revision();
  const QList<double> seen = [&] {
    QList<double> values;
    QObject ctx;
    QObject::connect(&s.store, &ProjectStore::stateChanged, &ctx,
                     [&] { values.append(opacity()); });
    dragSlider(*row, 100, {120, 150, 50});
    return values;
  }();
  // Every movement wrote the document live; the release recorded one step.
  ASSERT_GE(seen.size(), 4);
  EXPECT_EQ(seen.mid(0, 4), (QList<double>{0.5, 0.6, 0.75, 0.25}));
  EXPECT_NEAR(opacity(), 0.25, 1e-9);
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(s.store.revision(), revision + 1);
  s.store.undo();
  EXPECT_DOUBLE_EQ(opacity(), 1.0);

  // A press and release where the value already is records nothing.
  setOpacity(0.5);
  dragSlider(*row, 100, {});
  EXPECT_DOUBLE_EQ(opacity(), 0.5);
  EXPECT_EQ(steps(), 0);
  // A drag that wanders and comes back records nothing either.
  dragSlider(*row, 100, {180, 20, 100});
  EXPECT_EQ(steps(), 0);
}

TEST_F(SliderFixture, DraggingPastEitherEndPinsTheValue) {
  make(percent());
  setOpacity(0.5);
  dragSlider(*row, 100, {-80});
  EXPECT_DOUBLE_EQ(opacity(), 0.0);
  EXPECT_DOUBLE_EQ(row->knobCenterX(), 0.0);
  dragSlider(*row, 100, {500});
  EXPECT_DOUBLE_EQ(opacity(), 1.0);
  EXPECT_DOUBLE_EQ(row->knobCenterX(), 200.0);
  EXPECT_EQ(steps(), 2);
}

TEST_F(SliderFixture, DoubleClickOnTheLabelResetsAsOneStepEvenWhenNeutral) {
  make(percent());
  setOpacity(0.3);
  doubleClickLabel(*row);
  EXPECT_DOUBLE_EQ(opacity(), 1.0);
  EXPECT_EQ(steps(), 1);
  doubleClickLabel(*row);  // already neutral: still one (empty) step
  EXPECT_EQ(steps(), 2);
  // A double click on the value text is not a reset.
  setOpacity(0.3);
  QTest::mouseDClick(row.get(), Qt::LeftButton, Qt::NoModifier, QPoint(195, 4));
  EXPECT_DOUBLE_EQ(opacity(), 0.3);
  EXPECT_EQ(steps(), 0);
}

TEST_F(SliderFixture, FillGrowsFromTheNeutralValue) {
  const struct {
    const char* name;
    double lower, upper, neutral, value;
    double fillLeft, fillWidth;
  } cases[] = {
      {"neutral at the lower end", 0, 1, 0, 0.25, 0, 50},
      {"neutral in the middle, value above", -100, 100, 0, 50, 100, 50},
      {"neutral in the middle, value below", -100, 100, 0, -50, 50, 50},
      {"at neutral the fill is empty", -100, 100, 0, 0, 100, 0},
      {"value beyond the range draws clamped", 0, 1, 0, 3, 0, 200},
      {"empty range", 1, 1, 1, 5, 0, 0},
  };
  make(percent());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorSliderRow::Options o;
    o.lower = c.lower;
    o.upper = c.upper;
    o.neutral = c.neutral;
    QorSliderBinding fixed;
    fixed.get = [v = c.value] { return v; };
    QorSliderRow r(o, fixed);
    r.resize(200, r.sizeHint().height());
    EXPECT_NEAR(r.fillRect().left(), c.fillLeft, 1e-9);
    EXPECT_NEAR(r.fillRect().width(), c.fillWidth, 1e-9);
  }
}

TEST_F(SliderFixture, ValueTextAndItsColour) {
  const struct {
    const char* name;
    double value;
    const char* format;
    bool percent;
    QString text;
    QColor colour;
  } cases[] = {
      {"truncated percent", 0.29, "", true, QStringLiteral("28%"), QorColors::fg80},
      {"full percent is neutral", 1.0, "", true, QStringLiteral("100%"), QorColors::fg30},
      {"within 0.001 of neutral", 0.9995, "", true, QStringLiteral("99%"), QorColors::fg30},
      {"just past 0.001", 0.9985, "", true, QStringLiteral("99%"), QorColors::fg80},
      {"printf format", 0.25, "%.2f", false, QStringLiteral("0.25"), QorColors::fg80},
      {"signed format", 1.5, "%+.2f", false, QStringLiteral("+1.50"), QorColors::fg80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorSliderRow::Options o = percent();
    if (!c.percent) {
      o.display = nullptr;
      o.format = QString::fromLatin1(c.format);
    }
    QorSliderBinding fixed;
    fixed.get = [v = c.value] { return v; };
    QorSliderRow r(o, fixed);
    EXPECT_EQ(r.valueText(), c.text);
    EXPECT_EQ(r.valueColor(), c.colour);
  }
}

TEST_F(SliderFixture, DisabledRowIgnoresDragsAndDoubleClicks) {
  QorSliderRow::Options o = percent();
  o.disabled = true;
  make(o);
  setOpacity(0.5);
  dragSlider(*row, 20, {40});
  doubleClickLabel(*row);
  EXPECT_DOUBLE_EQ(opacity(), 0.5);
  EXPECT_EQ(steps(), 0);
  EXPECT_FALSE(row->isEnabled());
  // Enabled again, the same gestures edit.
  row->setDisabled(false);
  dragSlider(*row, 20, {40});
  EXPECT_NEAR(opacity(), 0.2, 1e-9);
}

}  // namespace

namespace {

// The capture of the binding under test: alive while the binding that holds
// it is alive. Statics, so the check reads nothing from the binding itself.
std::weak_ptr<int> gCapture;
QorSliderRow* gRow = nullptr;
bool gCaptureAliveAfterReplace = false;

// A view that shows each live document hands the row a fresh binding from
// inside `set` and `commit`; the binding being called keeps its captures
// until its call returns.
TEST_F(SliderFixture, ABindingReplacedDuringItsOwnCallOutlivesTheCall) {
  make(percent());
  auto capture = std::make_shared<int>(0);
  gCapture = capture;
  gRow = row.get();
  QorSliderBinding replacing;
  replacing.get = [] { return 1.0; };
  replacing.beginBase = [this] { return s.store.state(); };
  replacing.set = [capture](double) {
    gRow->setBinding(QorSliderBinding{});
    gCaptureAliveAfterReplace = !gCapture.expired();
  };
  row->setBinding(replacing);
  replacing = {};
  capture.reset();

  dragSlider(*row, 100, {120});
  EXPECT_TRUE(gCaptureAliveAfterReplace);
  // The replaced binding is gone once the call returned.
  EXPECT_TRUE(gCapture.expired());
  gRow = nullptr;
}

}  // namespace
