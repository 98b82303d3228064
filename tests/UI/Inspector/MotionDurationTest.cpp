// The duration row of the motion and text inspectors: a live edit of one
// clip's length, one undo step per drag.

#include "UI/Inspector/MotionDuration.h"

#include "InspectorFixture.h"

#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/TextClipInspector.h"

namespace {

using namespace InspectorTest;

TEST(MotionDuration, DragIsOneStepAndUndoRestoresTheLength) {
  Services s;
  MotionClip m = motion({layer(MotionLayer::Kind::rect)}, 4.0);
  m.timelineStart = 3;
  ProjectState doc;
  doc.motions = {m};
  s.store.load(doc);
  MotionInspector inspector(s.env(), m);
  inspector.resize(264, 400);
  inspector.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
  QorSliderRow& row = *inspector.durationRow();
  EXPECT_EQ(row.valueText(), QStringLiteral("4.0s"));
  const double w = row.width();
  const auto xFor = [w](double seconds) { return (seconds - 0.5) / 19.5 * w; };
  QList<double> live;
  QObject ctx;
  QObject::connect(&s.store, &ProjectStore::stateChanged, &ctx,
                   [&] { live.append(s.store.state().motions.at(0).spec.durationSeconds); });
  dragSlider(row, xFor(4.0), {xFor(5.0), xFor(6.5)});
  ASSERT_GE(live.size(), 3);
  EXPECT_NEAR(live.at(1), 5.0, 1e-9);
  EXPECT_NEAR(s.store.state().motions.at(0).spec.durationSeconds, 6.5, 1e-9);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  EXPECT_DOUBLE_EQ(s.store.state().motions.at(0).timelineStart, 3.0);
  EXPECT_EQ(s.store.state().motions.at(0).spec.layers, m.spec.layers);
  s.store.undo();
  EXPECT_DOUBLE_EQ(s.store.state().motions.at(0).spec.durationSeconds, 4.0);
}

TEST(MotionDuration, StoresUnroundedAndDropsValuesForGoneClips) {
  Services s;
  MotionClip m = motion({layer(MotionLayer::Kind::rect)});
  ProjectState doc;
  doc.motions = {m};
  s.store.load(doc);
  MotionDuration::set(s.store, m.id, 2.123456789);
  EXPECT_DOUBLE_EQ(s.store.state().motions.at(0).spec.durationSeconds, 2.123456789);

  const QorSliderBinding motionRow =
      MotionDuration::binding(s.store, QUuid::createUuid(), MotionDuration::kMotionFallback);
  const QorSliderBinding textRow =
      MotionDuration::binding(s.store, QUuid::createUuid(), MotionDuration::kTextFallback);
  EXPECT_DOUBLE_EQ(motionRow.get(), 4.0);
  EXPECT_DOUBLE_EQ(textRow.get(), 5.0);
  const ProjectState before = s.store.state();
  int published = 0;
  QObject ctx;
  QObject::connect(&s.store, &ProjectStore::stateChanged, &ctx, [&] { ++published; });
  motionRow.set(9);
  EXPECT_EQ(s.store.state(), before);
  EXPECT_EQ(published, 1);
}

TEST(MotionDuration, TextInspectorChangesOnlyItsOwnClip) {
  Services s;
  MotionClip a = textClip(), b = textClip();
  ProjectState doc;
  doc.motions = {a, b};
  s.store.load(doc);
  InspectorPanel panel(s.env());
  panel.resize(264, 500);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // The timing card is a single clip's: a batch has none.
  s.ui.select({a.id}, a.id);
  auto* text = qobject_cast<TextClipInspector*>(panel.inspector());
  ASSERT_NE(text, nullptr);
  QorSliderRow& row = *text->durationRow();
  EXPECT_EQ(row.options().upper, 30.0);
  dragSlider(row, 10, {double(row.width())});
  EXPECT_DOUBLE_EQ(s.store.state().motions.at(0).spec.durationSeconds, 30.0);
  EXPECT_DOUBLE_EQ(s.store.state().motions.at(1).spec.durationSeconds, 5.0);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  // A drag that ends where it began records nothing.
  dragSlider(row, row.width(), {10, double(row.width())});
  EXPECT_EQ(s.store.undoStack().size(), 1);
}

}  // namespace
