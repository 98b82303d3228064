// The shadow, outline and caption pill cards: a decoration is on exactly
// while its colour is set, the switch reads the inspected layer and writes
// every target, the pill's opacity rule, and the percent readouts.

#include "TextInspectorFixture.h"

#include "UI/Inspector/TextDecorationCards.h"

namespace {

using namespace InspectorTest;
using namespace TextInspectorTest;

TextDecorationCard& decoration(TextFixture& f, const QString& title) {
  return f.card<TextDecorationCard>(title);
}

TEST_F(TextFixture, SwitchesReadTheInspectedLayerAndWriteEveryTarget) {
  const struct {
    const char* name;
    QString title;
    std::optional<QString> MotionLayer::*field;
    QString onColor;
  } cards[] = {
      {"shadow", "shadow", &MotionLayer::shadowColorHex, "#000000"},
      {"outline", "outline", &MotionLayer::strokeColorHex, "#000000"},
      {"pill", "background", &MotionLayer::backgroundHex, "#0A0A0A"},
  };
  for (const auto& c : cards) {
    SCOPED_TRACE(c.name);
    // Only the other target has the decoration, in red: the switch reads
    // off, and tapping it sets the card's colour on both.
    MotionClip a = text(), b = text();
    b.spec.layers[0].*c.field = QStringLiteral("#DC2626");
    ProjectState doc;
    doc.motions = {a, b};
    open(doc, {a.id, b.id});
    TextDecorationCard& card = decoration(*this, c.title);
    EXPECT_FALSE(card.toggle()->isOn());
    EXPECT_FALSE(card.title()->badge());
    EXPECT_TRUE(card.colorRow()->isHidden());
    QTest::mouseClick(card.toggle(), Qt::LeftButton);
    EXPECT_EQ(firstLayer(a.id).*c.field, c.onColor);
    EXPECT_EQ(firstLayer(b.id).*c.field, c.onColor);
    EXPECT_TRUE(card.toggle()->isOn());
    EXPECT_EQ(card.title()->badge(), QStringLiteral("on"));
    EXPECT_FALSE(card.colorRow()->isHidden());
    for (QorSliderRow* row : card.sliders()) EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(undoSteps(), 1);

    // A swatch writes that colour on every target.
    QTest::mouseClick(card.colorRow()->swatches().at(6), Qt::LeftButton);  // "#7B9AAB"
    EXPECT_EQ(firstLayer(b.id).*c.field, QStringLiteral("#7B9AAB"));
    EXPECT_EQ(card.colorRow()->hex(), QStringLiteral("#7B9AAB"));

    // On for the inspected layer only: tapping clears it on both.
    s.store.mutate([&](ProjectState& st) { (st.motions[1].spec.layers[0].*c.field).reset(); });
    QTest::mouseClick(card.toggle(), Qt::LeftButton);
    EXPECT_FALSE((firstLayer(a.id).*c.field).has_value());
    EXPECT_FALSE((firstLayer(b.id).*c.field).has_value());
    EXPECT_TRUE(card.colorRow()->isHidden());
    EXPECT_EQ(undoSteps(), 4);
  }
}

TEST_F(TextFixture, WithoutALayerEverySwitchReadsOffAndTurnsTheRestOn) {
  MotionClip a = text(), b = text();
  ProjectState doc;
  doc.motions = {a, b};
  open(doc, {a.id, b.id});
  s.store.mutate([&](ProjectState& st) { st.motions[0].spec.layers.clear(); });
  for (const QString title : {"shadow", "outline", "background"}) {
    TextDecorationCard& card = decoration(*this, title);
    EXPECT_FALSE(card.isOn());
    EXPECT_FALSE(card.title()->badge());
    QTest::mouseClick(card.toggle(), Qt::LeftButton);
  }
  EXPECT_EQ(firstLayer(b.id).shadowColorHex, QStringLiteral("#000000"));
  EXPECT_EQ(firstLayer(b.id).strokeColorHex, QStringLiteral("#000000"));
  EXPECT_EQ(firstLayer(b.id).backgroundHex, QStringLiteral("#0A0A0A"));
}

TEST_F(TextFixture, PillOpacityAndShadowTuningSurviveSwitching) {
  const struct {
    const char* name;
    double opacity;
    double afterOn;
  } cases[] = {{"opaque", 1, 0.65}, {"just below opaque", 0.999, 0.65}, {"user's", 0.4, 0.4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionClip a = text();
    a.spec.layers[0].backgroundOpacity = c.opacity;
    ProjectState doc;
    doc.motions = {a};
    open(doc, {a.id});
    TextDecorationCard& pill = decoration(*this, QStringLiteral("background"));
    QTest::mouseClick(pill.toggle(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(firstLayer(a.id).backgroundOpacity, c.afterOn);
    QTest::mouseClick(pill.toggle(), Qt::LeftButton);  // off: the opacity stays
    EXPECT_DOUBLE_EQ(firstLayer(a.id).backgroundOpacity, c.afterOn);
    QTest::mouseClick(pill.toggle(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(firstLayer(a.id).backgroundOpacity, c.afterOn);
  }

  MotionClip a = text();
  MotionLayer& l = a.spec.layers[0];
  l.shadowColorHex = QStringLiteral("#DC2626");
  l.shadowRadius = 30;
  l.shadowX = -12;
  l.shadowY = 20;
  ProjectState doc;
  doc.motions = {a};
  open(doc, {a.id});
  TextDecorationCard& shadow = decoration(*this, QStringLiteral("shadow"));
  EXPECT_EQ(shadow.colorRow()->hex(), QStringLiteral("#DC2626"));
  QTest::mouseClick(shadow.toggle(), Qt::LeftButton);
  QTest::mouseClick(shadow.toggle(), Qt::LeftButton);
  EXPECT_EQ(firstLayer(a.id).shadowColorHex, QStringLiteral("#000000"));
  EXPECT_EQ(firstLayer(a.id).shadowRadius, 30);
  EXPECT_EQ(firstLayer(a.id).shadowX, -12);
  EXPECT_EQ(firstLayer(a.id).shadowY, 20);
  EXPECT_EQ(shadow.sliders().at(2)->valueText(), QStringLiteral("-12"));
  EXPECT_EQ(shadow.sliders().at(3)->valueText(), QStringLiteral("+20"));
}

TEST_F(TextFixture, PercentReadoutsDropTheFraction) {
  const struct {
    double opacity;
    QString shown;
  } cases[] = {{0.6, "60%"}, {0.655, "65%"}, {0.57, "56%"}, {0.999, "99%"}, {1, "100%"}};
  MotionClip a = text();
  a.spec.layers[0].shadowColorHex = QStringLiteral("#000000");
  ProjectState doc;
  doc.motions = {a};
  open(doc, {a.id});
  QorSliderRow& row = *decoration(*this, QStringLiteral("shadow")).sliders().at(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    inspector->mutateTextLayers([&](MotionLayer& l) { l.shadowOpacity = c.opacity; });
    EXPECT_EQ(row.valueText(), c.shown);
  }
}

}  // namespace
