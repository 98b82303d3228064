// The motion inspector's frame: header, which cards show, the layer list,
// the opacity and duration sliders driven by the mouse, the undo steps they
// record, the write path when the clip or layer is gone, and focus titles.

#include "MotionFixture.h"

#include "Engine/EditorState/EditorUIState.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/MotionContentCard.h"
#include "UI/Inspector/MotionLayerList.h"
#include "UI/Inspector/MotionMicroButton.h"
#include "UI/Inspector/MotionRefineCard.h"

namespace {

using namespace MotionTest;
using InspectorTest::doubleClickLabel;
using InspectorTest::dragSlider;
using InspectorTest::motion;

TEST(MotionInspector, HeaderAndCardsFollowTheClip) {
  Inspector w;
  MotionClip m = motion({});
  m.track = 0;
  MotionInspector& in = w.open(m);
  EXPECT_EQ(in.header()->kind(), QStringLiteral("motion \u00B7 v1"));
  EXPECT_EQ(in.header()->title(), QStringLiteral("Title"));
  // No prompt, no controls, no layers: timing, blend and an empty layers card.
  EXPECT_FALSE(in.madeFromCard()->isVisible());
  EXPECT_FALSE(in.controlsCard()->isVisible());
  EXPECT_TRUE(in.refineCard()->isVisible());
  EXPECT_TRUE(in.durationRow()->isVisible());
  EXPECT_TRUE(in.opacityRow()->isVisible());
  EXPECT_TRUE(in.layerList()->rows().isEmpty());
  EXPECT_TRUE(in.layerList()->parentWidget()->isVisible());
  EXPECT_FALSE(in.contentCard()->isVisible());

  // The agent moves it up a track and gives it a prompt and a control.
  w.s.store.mutate([](ProjectState& s) {
    s.motions[0].track = 1;
    s.motions[0].prompt = QStringLiteral("a bouncy lower third");
    MotionControl c;
    c.label = QStringLiteral("Speed");
    s.motions[0].spec.controls = {c};
  });
  w.refresh();
  EXPECT_EQ(in.header()->kind(), QStringLiteral("motion \u00B7 v2"));
  EXPECT_TRUE(in.madeFromCard()->isVisible());
  EXPECT_TRUE(
      in.madeFromLabel()->text().contains(QStringLiteral("\u201Ca bouncy lower third\u201D")));
  EXPECT_TRUE(in.controlsCard()->isVisible());
}

TEST(MotionInspector, LayerRowsLabelIndentAndChips) {
  MotionLayer named = layer(Kind::rect);
  named.name = QStringLiteral("Backdrop");
  MotionLayer animated = textLayer(QStringLiteral("Hi"));
  animated.animations = {MotionAnimation{}, MotionAnimation{}, MotionAnimation{}};
  MotionLayer noText = layer(Kind::text);
  noText.text.reset();
  const MotionClip m = motion({
      animated,                                                             // [0]
      noText,                                                               // [1]
      group({layer(Kind::circle), layer(Kind::image), layer(Kind::path)}),  // [2]
      group({}),                                                            // [3]
      named,                                                                // [4]
      layer(Kind::video),                                                   // [5]
      webLayer(QStringLiteral("<p>x</p>")),                                 // [6]
  });
  Inspector w;
  MotionInspector& in = w.open(m);
  const struct {
    const char* name;
    QList<int> path;
    QString label;
    int indent;
    bool chip;
    QString anim;
  } cases[] = {
      {"text", {0}, QStringLiteral("\u201CHi\u201D"), 0, true, QStringLiteral("3 anim")},
      {"text without text", {1}, QStringLiteral("\u201C\u201D"), 0, true, {}},
      {"group of three", {2}, QStringLiteral("group of 3"), 0, false, {}},
      {"circle in a group", {2, 0}, QStringLiteral("circle"), 10, true, {}},
      {"image", {2, 1}, QStringLiteral("image"), 10, false, {}},
      {"drawing", {2, 2}, QStringLiteral("drawing"), 10, false, {}},
      {"empty group", {3}, QStringLiteral("group of 0"), 0, false, {}},
      {"named rectangle keeps its kind label", {4}, QStringLiteral("rectangle"), 0, true, {}},
      {"footage", {5}, QStringLiteral("footage"), 0, false, {}},
      {"web", {6}, QStringLiteral("code"), 0, false, {}},
  };
  const QList<MotionLayerRow*> rows = in.layerList()->rows();
  ASSERT_EQ(rows.size(), 10);
  for (int i = 0; i < 10; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows[i]->path(), c.path);
    EXPECT_EQ(rows[i]->labelText(), c.label);
    EXPECT_EQ(rows[i]->indent(), c.indent);
    EXPECT_EQ(rows[i]->chip() != nullptr, c.chip);
    EXPECT_EQ(rows[i]->animText(), c.anim);
  }
  // The focus title of a named layer is its name.
  EXPECT_EQ(in.focusTitle({m.id, {4}, std::nullopt}), QStringLiteral("backdrop"));

  // A colour picked on the circle's chip is one undo step on that layer.
  const qsizetype before = w.steps();
  pickSwatch(*rows[3]->chip(), QStringLiteral("#DC2626"));
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_EQ((*w.clip().spec.layers[2].children)[0].colorHex, QStringLiteral("#DC2626"));
  w.refresh();
  EXPECT_EQ(in.layerList()->rows()[3], rows[3]);  // same tree: rows kept
  EXPECT_EQ(rows[3]->chip()->hex(), QStringLiteral("#DC2626"));
}

TEST(MotionInspector, OpacityDragSetsEveryTopLayerAsOneStep) {
  Inspector w;
  MotionInspector& in = w.open(motion({layer(Kind::rect, 0.4), layer(Kind::circle, 0.9)}));
  QorSliderRow& row = *in.opacityRow();
  EXPECT_EQ(row.valueText(), QStringLiteral("90%"));
  const qsizetype before = w.steps();
  const QRectF band = row.bandRect();
  dragSlider(row, band.left() + band.width() * 0.5, {band.left() + band.width() * 0.3});
  const double v = w.clip().spec.layers[0].opacity;
  EXPECT_LT(v, 0.5);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[1].opacity, v);
  EXPECT_EQ(w.steps(), before + 1);
  // The preview was handed the live state.
  ASSERT_EQ(w.s.engine.timeline().motions.size(), 1);
  EXPECT_DOUBLE_EQ(w.s.engine.timeline().motions[0].spec->layers[1].opacity, v);
  w.s.store.undo();
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[0].opacity, 0.4);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[1].opacity, 0.9);
}

TEST(MotionInspector, OpacityReadoutUnchangedDragAndDoubleClick) {
  Inspector w;
  MotionInspector& in = w.open(motion({layer(Kind::rect, 0.555)}));
  QorSliderRow& row = *in.opacityRow();
  EXPECT_EQ(row.valueText(), QStringLiteral("55%"));
  w.s.store.mutate([](ProjectState& s) { s.motions[0].spec.layers[0].opacity = 1; });
  const qsizetype before = w.steps();
  // Pressed and released past the right end: the value stays at 1.
  const QRectF band = row.bandRect();
  dragSlider(row, band.right() + 5, {band.right() + 8});
  EXPECT_EQ(w.steps(), before);
  // A double-click on an already neutral value still records its step.
  doubleClickLabel(row);
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[0].opacity, 1.0);
}

TEST(MotionInspector, DurationDragStopsAtTheRangeAndDoubleClickRestoresTheHandedValue) {
  Inspector w;
  MotionInspector& in = w.open(motion({layer(Kind::rect)}, 6));
  QorSliderRow& row = *in.durationRow();
  const QRectF band = row.bandRect();
  dragSlider(row, band.center().x(), {band.right() + 50});
  EXPECT_EQ(row.valueText(), QStringLiteral("20.0s"));
  EXPECT_DOUBLE_EQ(w.clip().spec.durationSeconds, 20);
  dragSlider(row, band.center().x(), {band.left() - 50});
  EXPECT_EQ(row.valueText(), QStringLiteral("0.5s"));
  const qsizetype before = w.steps();
  doubleClickLabel(row);
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_DOUBLE_EQ(w.clip().spec.durationSeconds, 6);
}

TEST(MotionInspector, EditsOfAGoneClipOrLayerRecordNothing) {
  Inspector w;
  MotionInspector& in = w.open(motion({layer(Kind::rect, 0.5)}));
  const qsizetype before = w.steps();
  in.mutateLayer({7}, [](MotionLayer& l) { l.opacity = 0; });
  in.mutateLayer({0, 0}, [](MotionLayer& l) { l.opacity = 0; });
  in.mutateLayer({}, [](MotionLayer& l) { l.opacity = 0; });
  EXPECT_EQ(w.steps(), before);
  EXPECT_EQ(in.sizeBinding({7}).get(), 0.1);
  in.mutateLayer({0}, [](MotionLayer& l) { l.opacity = 0.25; });
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_DOUBLE_EQ(w.clip().spec.layers[0].opacity, 0.25);

  // The agent deletes the clip: the getters fall back, edits record nothing.
  w.s.store.mutate([](ProjectState& s) { s.motions.clear(); });
  const qsizetype gone = w.steps();
  EXPECT_EQ(in.opacityBinding().get(), 1.0);
  EXPECT_EQ(in.durationBinding().get(), 4.0);
  EXPECT_EQ(in.sizeBinding({0}).get(), 0.1);
  in.mutateLayer({0}, [](MotionLayer& l) { l.opacity = 0; });
  EXPECT_EQ(w.steps(), gone);
  EXPECT_EQ(in.current().id, in.motion().id);  // the handed-in copy
}

TEST(MotionInspector, FocusTitlesAndTheAllButton) {
  MotionLayer scene = group({textLayer(QStringLiteral("One"))});
  scene.name = QStringLiteral("Opening Scene");
  scene.childDurationSec = 2;
  MotionClip m = motion({textLayer(QStringLiteral("Hi")), scene,
                         webLayer(QStringLiteral("<h1 data-qor-text=\"Headline\">Go</h1>"))});
  MotionClip other = motion({textLayer(QStringLiteral("Else"))});
  Inspector w;
  MotionInspector& in = w.open(m, {other});
  EXPECT_EQ(in.focusTitle({m.id, {1}, std::nullopt}), QStringLiteral("opening scene"));
  EXPECT_EQ(in.focusTitle({m.id, {2}, QStringLiteral("Headline")}), QStringLiteral("headline"));
  EXPECT_EQ(in.focusTitle({m.id, {9}, std::nullopt}), QStringLiteral("element"));
  EXPECT_EQ(in.focusTitle({m.id, {0}, std::nullopt}), QStringLiteral("\u201Chi\u201D"));

  MotionContentCard& card = *in.contentCard();
  w.s.ui.setMotionFocus(MotionFocusTarget{other.id, {0}, std::nullopt});
  EXPECT_EQ(card.title(), QStringLiteral("content"));
  EXPECT_FALSE(card.allButton()->isVisible());

  w.s.ui.setMotionFocus(MotionFocusTarget{m.id, {1}, std::nullopt});
  EXPECT_EQ(card.title(), QStringLiteral("opening scene"));
  ASSERT_TRUE(card.allButton()->isVisible());
  const qsizetype before = w.steps();
  QTest::mouseClick(card.allButton(), Qt::LeftButton);
  EXPECT_FALSE(w.s.ui.motionFocus().has_value());
  EXPECT_EQ(card.title(), QStringLiteral("content"));
  EXPECT_EQ(w.steps(), before);
}

TEST(MotionInspector, AnotherClipGetsAFreshInspector) {
  InspectorTest::Services s;
  ProjectState doc;
  doc.motions = {motion({layer(MotionTest::Kind::rect)}, 3),
                 motion({layer(MotionTest::Kind::circle)}, 7)};
  s.store.load(doc);
  InspectorPanel panel(s.env());
  const QUuid a = doc.motions[0].id, b = doc.motions[1].id;
  s.ui.select({a}, a);
  auto* first = qobject_cast<MotionInspector*>(panel.inspector());
  ASSERT_NE(first, nullptr);
  first->setRefinement(QStringLiteral("slower"));
  // The same clip changed by an edit keeps its inspector and its draft.
  s.store.mutate([](ProjectState& st) { st.motions[0].name = QStringLiteral("Renamed"); });
  EXPECT_EQ(panel.inspector(), first);
  EXPECT_EQ(first->refinement(), QStringLiteral("slower"));
  s.ui.select({b}, b);
  auto* second = qobject_cast<MotionInspector*>(panel.inspector());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->refinement(), QString());
  EXPECT_EQ(second->durationRow()->options().neutral, 7);
}

TEST(MotionInspector, UndoRepaintsTheTimingAndBlendRows) {
  InspectorTest::Services s;
  ProjectState doc;
  doc.motions = {motion({layer(MotionTest::Kind::rect, 0.4)}, 6)};
  s.store.load(doc);
  InspectorPanel panel(s.env());
  panel.resize(264, 900);
  panel.show();
  const QUuid id = doc.motions[0].id;
  s.ui.select({id}, id);
  auto* in = qobject_cast<MotionInspector*>(panel.inspector());
  ASSERT_NE(in, nullptr);
  Inspector::settle();
  QorSliderRow& duration = *in->durationRow();
  QorSliderRow& opacity = *in->opacityRow();
  dragSlider(duration, duration.bandRect().center().x(), {duration.bandRect().right() + 50});
  dragSlider(opacity, opacity.bandRect().center().x(), {opacity.bandRect().right() + 50});
  ASSERT_EQ(duration.valueText(), QStringLiteral("20.0s"));
  Inspector::settle();
  PaintCount durationPaints, opacityPaints;
  duration.installEventFilter(&durationPaints);
  opacity.installEventFilter(&opacityPaints);
  // Undo changes the document behind the rows: both draw the restored values.
  s.store.undo();
  s.store.undo();
  Inspector::settle();
  EXPECT_EQ(duration.valueText(), QStringLiteral("6.0s"));
  EXPECT_EQ(opacity.valueText(), QStringLiteral("40%"));
  EXPECT_GT(durationPaints.paints, 0);
  EXPECT_GT(opacityPaints.paints, 0);
}

}  // namespace
