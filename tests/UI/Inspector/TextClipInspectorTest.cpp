// The text inspector's page: headers and cards of single and batch pages
// (through the inspector column), the one write path over every target's
// top-level text layers, the live bindings, and edits whose targets are
// gone.

#include "TextInspectorFixture.h"

#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/TextColorCard.h"
#include "UI/Inspector/TextPositionCards.h"
#include "UI/Inspector/TextTypeCard.h"

namespace {

using namespace InspectorTest;
using namespace TextInspectorTest;

QStringList titles(const TextClipInspector& inspector) {
  QStringList out;
  for (const TextCard* c : inspector.cards()) out.append(c->title()->title());
  return out;
}

// Picks `option` (none: the placeholder row) of an open dropdown by a click.
void choose(QorDropdown& menu, const std::optional<QString>& option) {
  QTest::mouseClick(&menu, Qt::LeftButton);
  ASSERT_TRUE(menu.isPresented());
  for (DropdownOption* row : menu.rows())
    if (option ? row->text() == *option : row == menu.rows().first()) {
      QTest::mouseClick(row, Qt::LeftButton);
      return;
    }
  FAIL() << "no row";
}

TEST_F(TextFixture, ColumnShowsSingleAndBatchPagesWithTheirHeadersAndCards) {
  MotionClip a = text(QStringLiteral("Opening line"), 2), b = text(), c = text();
  ProjectState doc;
  doc.motions = {a, b, c};
  s.store.load(doc);
  InspectorPanel panel(s.env());
  panel.resize(264, 900);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

  s.ui.select({a.id}, a.id);
  auto* single = qobject_cast<TextClipInspector*>(panel.inspector());
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->header()->title(), QStringLiteral("Opening line"));
  EXPECT_EQ(single->header()->kind(), QStringLiteral("text · v3"));
  EXPECT_EQ(titles(*single),
            QStringList({"text", "type", "color", "shadow", "focus", "outline", "background",
                         "position", "timing", "starting points", "refine with qor"}));

  // Renamed by undo or the agent: the same page shows the new name.
  s.store.mutate([&](ProjectState& st) { st.motions[0].name = QStringLiteral("Renamed"); });
  EXPECT_EQ(panel.inspector(), single);
  EXPECT_EQ(single->header()->title(), QStringLiteral("Renamed"));

  s.ui.select({a.id, b.id, c.id}, b.id);
  auto* batch = qobject_cast<TextClipInspector*>(panel.inspector());
  ASSERT_NE(batch, nullptr);
  EXPECT_TRUE(batch->isBatch());
  EXPECT_EQ(batch->motion().id, a.id);
  EXPECT_EQ(batch->header()->title(), QStringLiteral("3 text clips"));
  EXPECT_EQ(batch->header()->kind(), QStringLiteral("batch · edits all selected"));
  EXPECT_EQ(titles(*batch),
            QStringList({"type", "color", "shadow", "focus", "outline", "background", "position",
                         "starting points", "refine with qor"}));
  EXPECT_EQ(batch->contentCard(), nullptr);
  EXPECT_EQ(batch->durationRow(), nullptr);
}

TEST_F(TextFixture, BatchWeightWritesEveryTopLevelTextLayerInOneStep) {
  MotionClip a = text(), b = text(), c = text();
  a.spec.layers[0].fontWeight = QStringLiteral("semibold");
  b.spec.layers[0].fontWeight = QStringLiteral("light");
  b.spec.layers[0].colorHex = QStringLiteral("#DC2626");
  // c: a second top-level text layer, and a text layer nested in a group.
  MotionLayer second = layer(MotionLayer::Kind::text);
  MotionLayer group = layer(MotionLayer::Kind::group);
  MotionLayer nested = layer(MotionLayer::Kind::text);
  nested.fontWeight = QStringLiteral("thin");
  group.children = QList<MotionLayer>{nested};
  c.spec.layers = {c.spec.layers[0], second, group};
  MotionClip other = text();  // not selected
  ProjectState doc;
  doc.motions = {a, b, c, other};
  const ProjectState before = [&] {
    open(doc, {a.id, b.id, c.id});
    return s.store.state();
  }();

  choose(*card<TextTypeCard>(QStringLiteral("type")).weightMenu(), QStringLiteral("bold"));
  EXPECT_EQ(undoSteps(), 1);
  for (const QUuid& id : {a.id, b.id}) EXPECT_EQ(firstLayer(id).fontWeight, QStringLiteral("bold"));
  const QList<MotionLayer>& layers = clip(c.id).spec.layers;
  EXPECT_EQ(layers.at(0).fontWeight, QStringLiteral("bold"));
  EXPECT_EQ(layers.at(1).fontWeight, QStringLiteral("bold"));
  EXPECT_EQ(layers.at(2).children->at(0).fontWeight, QStringLiteral("thin"));
  EXPECT_EQ(firstLayer(b.id).colorHex, QStringLiteral("#DC2626"));
  EXPECT_EQ(firstLayer(other.id).fontWeight, QStringLiteral("semibold"));
  EXPECT_EQ(card<TextTypeCard>(QStringLiteral("type")).weightMenu()->shownText(),
            QStringLiteral("bold"));

  s.store.undo();
  EXPECT_EQ(s.store.state(), before);

  // The placeholder row writes "semibold", and a weight already held is
  // still one step.
  choose(*card<TextTypeCard>(QStringLiteral("type")).weightMenu(), std::nullopt);
  EXPECT_EQ(firstLayer(b.id).fontWeight, QStringLiteral("semibold"));
  choose(*card<TextTypeCard>(QStringLiteral("type")).weightMenu(), std::nullopt);
  EXPECT_EQ(undoSteps(), 2);
}

TEST_F(TextFixture, ItalicFollowsTheInspectedLayerForEveryTarget) {
  MotionClip a = text(), b = text();
  a.spec.layers[0].italic = true;
  ProjectState doc;
  doc.motions = {a, b};
  open(doc, {a.id, b.id});
  auto& type = card<TextTypeCard>(QStringLiteral("type"));
  EXPECT_TRUE(type.italicSwitch()->isOn());
  QTest::mouseClick(type.italicSwitch(), Qt::LeftButton);
  EXPECT_FALSE(firstLayer(a.id).italic);
  EXPECT_FALSE(firstLayer(b.id).italic);
  EXPECT_FALSE(type.italicSwitch()->isOn());
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(TextFixture, FontSizeInCanvasPixels) {
  const struct {
    const char* name;
    CanvasRatio ratio;
    std::optional<double> dragTo;  // none: read only
    double sizeRel;                // stored (or held)
    QString shown;
  } cases[] = {
      {"vertical 96 px", CanvasRatio::vertical, 96, 0.05, "96px"},
      {"wide 96 px", CanvasRatio::wide, 96, 96.0 / 1080, "96px"},
      {"vertical floor", CanvasRatio::vertical, 12, 0.01, "19px"},
      {"wide 300 px", CanvasRatio::wide, 300, 300.0 / 1080, "300px"},
      {"wide 0.4 reads past the range", CanvasRatio::wide, {}, 0.4, "432px"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionClip a = text(), b = text();
    a.spec.layers[0].sizeRel = b.spec.layers[0].sizeRel = c.dragTo ? 0.1 : c.sizeRel;
    ProjectState doc;
    doc.ratio = c.ratio;
    doc.motions = {a, b};
    open(doc, {a.id, b.id});
    QorSliderBinding size = inspector->fontSizeBinding();
    if (c.dragTo) {
      const ProjectState base = size.beginBase();
      size.set(*c.dragTo);
      EXPECT_EQ(undoSteps(), 0);
      size.commit(base);
      EXPECT_EQ(undoSteps(), 1);
    }
    EXPECT_NEAR(firstLayer(a.id).sizeRel, c.sizeRel, 1e-12);
    EXPECT_NEAR(firstLayer(b.id).sizeRel, c.sizeRel, 1e-12);
    EXPECT_EQ(card<TextTypeCard>(QStringLiteral("type")).sizeRow()->valueText(), c.shown);
  }
}

TEST_F(TextFixture, DoubleClickedSizeStoresTheNeutralOnEveryTarget) {
  for (CanvasRatio ratio : {CanvasRatio::wide, CanvasRatio::vertical}) {
    const double height = ratio == CanvasRatio::vertical ? 1920 : 1080;
    MotionClip a = text(), b = text();
    ProjectState doc;
    doc.ratio = ratio;
    doc.motions = {a, b};
    open(doc, {a.id, b.id});
    doubleClickLabel(*card<TextTypeCard>(QStringLiteral("type")).sizeRow());
    EXPECT_DOUBLE_EQ(firstLayer(a.id).sizeRel, 64 / height);
    EXPECT_DOUBLE_EQ(firstLayer(b.id).sizeRel, 64 / height);
    EXPECT_EQ(undoSteps(), 1);
  }
}

TEST_F(TextFixture, OpacityDragIsLiveOnEveryTargetAndOneStepAtRelease) {
  MotionClip a = text(), b = text();
  ProjectState doc;
  doc.motions = {a, b};
  open(doc, {a.id, b.id});
  QorSliderRow& row = *card<TextColorCard>(QStringLiteral("color")).opacityRow();
  // The other target's opacity, with the steps recorded, at every publish.
  QList<std::pair<double, qsizetype>> seen;
  {
    QObject ctx;
    QObject::connect(&s.store, &ProjectStore::stateChanged, &ctx, [&] {
      seen.append({firstLayer(b.id).opacity, undoSteps()});
    });
    const double w = row.width();
    dragSlider(row, w, {0.8 * w, 0.6 * w, 0.4 * w});
  }
  ASSERT_GE(seen.size(), 4);
  EXPECT_NEAR(seen.at(1).first, 0.8, 0.02);
  EXPECT_NEAR(seen.at(2).first, 0.6, 0.02);
  for (qsizetype i = 0; i < 4; ++i) EXPECT_EQ(seen.at(i).second, 0) << i;
  EXPECT_NEAR(firstLayer(a.id).opacity, 0.4, 0.02);
  EXPECT_NEAR(firstLayer(b.id).opacity, 0.4, 0.02);
  EXPECT_EQ(undoSteps(), 1);
  s.store.undo();
  EXPECT_EQ(firstLayer(a.id).opacity, 1);
  EXPECT_EQ(firstLayer(b.id).opacity, 1);

  // Released where it started (the left end of the track): no step.
  QorSliderRow& tracking = *card<TextTypeCard>(QStringLiteral("type")).trackingRow();
  inspector->mutateTextLayers([](MotionLayer& l) { l.tracking = -0.05; });
  EXPECT_EQ(tracking.valueText(), QStringLiteral("-0.05"));
  const qsizetype steps = undoSteps();
  dragSlider(tracking, 0, {120, 0});
  EXPECT_EQ(firstLayer(b.id).tracking, -0.05);
  EXPECT_EQ(undoSteps(), steps);
}

TEST_F(TextFixture, WithoutItsClipThePageReadsFallbacksAndEditsTheRest) {
  MotionClip a = text(QStringLiteral("Gone soon"), 1), b = text();
  b.spec.layers[0].fontWeight = QStringLiteral("light");
  ProjectState doc;
  doc.motions = {a, b};
  open(doc, {a.id, b.id});
  s.store.mutate([&](ProjectState& st) { st.motions.removeAt(0); });
  EXPECT_EQ(inspector->current(), nullptr);
  auto& type = card<TextTypeCard>(QStringLiteral("type"));
  EXPECT_EQ(type.fontButton()->shownText(), QStringLiteral("System"));
  EXPECT_EQ(type.weightMenu()->shownText(), QStringLiteral("semibold"));
  EXPECT_FALSE(type.italicSwitch()->isOn());
  EXPECT_EQ(type.sizeRow()->valueText(), QStringLiteral("64px"));
  EXPECT_EQ(type.trackingRow()->valueText(), QStringLiteral("0.00"));
  auto& colour = card<TextColorCard>(QStringLiteral("color"));
  EXPECT_EQ(colour.colorRow()->hex(), QStringLiteral("#F1ECE5"));
  EXPECT_EQ(colour.opacityRow()->valueText(), QStringLiteral("0%"));
  const qsizetype steps = undoSteps();
  QTest::mouseClick(type.italicSwitch(), Qt::LeftButton);
  EXPECT_TRUE(firstLayer(b.id).italic);
  EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(TextFixture, SinglePageOfAGoneClipKeepsItsHeaderAndRecordsNothing) {
  MotionClip a = text(QStringLiteral("Gone soon"), 1);
  ProjectState doc;
  doc.motions = {a};
  doc.ratio = CanvasRatio::vertical;
  open(doc, {a.id});
  s.store.mutate([&](ProjectState& st) { st.motions.removeAt(0); });
  EXPECT_EQ(inspector->header()->title(), QStringLiteral("Gone soon"));
  EXPECT_EQ(inspector->header()->kind(), QStringLiteral("text · v2"));
  EXPECT_EQ(card<TextTypeCard>(QStringLiteral("type")).sizeRow()->valueText(),
            QStringLiteral("115px"));
  EXPECT_EQ(inspector->durationRow()->valueText(), QStringLiteral("5.0s"));
  EXPECT_EQ(card<TextPositionCard>(QStringLiteral("position")).horizontalRow()->valueText(),
            QStringLiteral("0.00"));
  // Every kind of edit: a menu, a switch, a double-click, the text, the
  // matte switch. None records an empty step.
  const qsizetype steps = undoSteps();
  const ProjectState now = s.store.state();
  inspector->mutateTextLayers([](MotionLayer& l) { l.italic = true; });
  QTest::mouseClick(card<TextTypeCard>(QStringLiteral("type")).italicSwitch(), Qt::LeftButton);
  doubleClickLabel(*card<TextTypeCard>(QStringLiteral("type")).sizeRow());
  doubleClickLabel(*inspector->durationRow());
  inspector->toggleBehindPerson();
  EXPECT_EQ(undoSteps(), steps);
  EXPECT_EQ(s.store.state(), now);
}

}  // namespace
