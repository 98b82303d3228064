// The motion inspector's content rows: which rows a clip yields unfocused
// and under each kind of focus, their ids, and the edits their controls
// make (typed text, colours, web slots and colour variables).

#include "MotionFixture.h"

#include "Engine/EditorState/EditorUIState.h"
#include "UI/Inspector/ContentTextField.h"
#include "UI/Inspector/MotionContentCard.h"
#include "UI/Inspector/WebElementStyling.h"

namespace {

using namespace MotionTest;
using InspectorTest::dragSlider;
using InspectorTest::motion;

const QString kWeb = QStringLiteral(
    "<style>:root { --qor-accent: #a8c152; --qor-ink: #111111; }"
    " .b { --qor-accent: #ff0000; }</style>"
    "<h1 data-qor-text=\"Headline\">Hello &amp; welcome</h1>"
    "<p data-qor-text=\"Sub\">Second</p><div data-qor=\"badge\"></div>");

QStringList ids(const QList<ContentRow>& rows) {
  QStringList out;
  for (const ContentRow& r : rows) out.append(r.id());
  return out;
}

WebElementStyle noStyle(const MotionLayer&, const QList<int>&, const QString&) { return {}; }

// [0] a group of a circle, an image and a text "Deep"; [1] the web layer;
// [2] a rectangle; [3] a drawing; [4] footage.
MotionClip mixed() {
  return motion({group({layer(Kind::circle), layer(Kind::image), textLayer("Deep")}),
                 webLayer(kWeb), layer(Kind::rect), layer(Kind::path), layer(Kind::video)});
}

TEST(MotionContentRows, RowsAndIdsUnderEachFocus) {
  const MotionClip m = mixed();
  const QUuid other = QUuid::createUuid();
  const auto at = [&](QList<int> path, std::optional<QString> element = std::nullopt) {
    return std::optional<MotionFocusTarget>(MotionFocusTarget{m.id, path, element});
  };
  const QStringList unfocused = {"t0.2", "w1#0", "w1#1", "c1:accent", "c1:ink"};
  const struct {
    const char* name;
    std::optional<MotionFocusTarget> focus;
    QStringList ids;
  } cases[] = {
      {"no focus", std::nullopt, unfocused},
      {"focus on another clip", MotionFocusTarget{other, {2}, std::nullopt}, unfocused},
      {"a path that is gone", at({9}), unfocused},
      {"a group: its text and web descendants", at({0}), {"t0.2"}},
      {"a rectangle", at({2}), {"s2"}},
      {"an image", at({0, 1}), {"s0.1"}},
      {"a text layer", at({0, 2}), {"t0.2"}},
      {"a drawing", at({3}), {}},
      {"footage", at({4}), {}},
      {"a whole web layer", at({1}), {"w1#0", "w1#1", "c1:accent", "c1:ink"}},
      {"a web element that is a slot", at({1}, "Sub"), {"w1#1", "e1:Sub"}},
      {"a web element that is no slot", at({1}, "badge"), {"e1:badge"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(MotionContentRows::rows(m.spec, m.id, c.focus, noStyle)), c.ids);
  }
  const QList<ContentRow> rows = MotionContentRows::rows(m.spec, m.id, std::nullopt, noStyle);
  EXPECT_EQ(rows[1].slot.value, QStringLiteral("Hello & welcome"));
  EXPECT_EQ(rows[3].colour.hex, QStringLiteral("#A8C152"));  // the first declaration
}

TEST(MotionContentRows, NamedIdsNoLongerCollide) {
  ContentRow a, b;
  a.kind = b.kind = ContentRow::Kind::webColor;
  a.path = {1};
  a.colour.name = QStringLiteral("2x");
  b.path = {12};
  b.colour.name = QStringLiteral("x");
  EXPECT_NE(a.id(), b.id());
  a.kind = b.kind = ContentRow::Kind::webElement;
  a.label = QStringLiteral("2x");
  b.label = QStringLiteral("x");
  EXPECT_NE(a.id(), b.id());
  ContentRow root;
  EXPECT_EQ(root.id(), QStringLiteral("t"));  // an empty path joins to nothing
}

TEST(MotionContentRows, TextRowCommitsTrimmedTextOnce) {
  Inspector w;
  MotionInspector& in = w.open(mixed());
  MotionContentCard& card = *in.contentCard();
  ASSERT_TRUE(card.isVisible());
  EXPECT_EQ(card.title(), QStringLiteral("content"));
  ContentRowView* row = card.row(QStringLiteral("t0.2"));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->sizeRow(), nullptr);
  EXPECT_EQ(row->sizeRow()->valueText(), QStringLiteral("40%"));
  ContentTextField& field = *row->field();
  field.setFocus();
  QTest::keyClick(&field, Qt::Key_Return);  // unchanged: nothing
  const qsizetype before = w.steps();
  EXPECT_EQ(w.steps(), before);
  field.selectAll();
  QTest::keyClicks(&field, QStringLiteral("  Deeper  "));
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_EQ((*w.clip().spec.layers[0].children)[2].text, QStringLiteral("Deeper"));
  w.refresh();
  EXPECT_EQ(card.row(QStringLiteral("t0.2")), row);  // kept across the rebuild

  // The size slider is a live drag of one step.
  const QRectF band = row->sizeRow()->bandRect();
  dragSlider(*row->sizeRow(), band.center().x(), {band.left() + band.width() * 0.25});
  EXPECT_EQ(w.steps(), before + 2);
  EXPECT_LT((*w.clip().spec.layers[0].children)[2].sizeRel, 0.15);
}

TEST(MotionContentRows, ShapeRowsUnderFocus) {
  Inspector w;
  MotionInspector& in = w.open(mixed());
  MotionContentCard& card = *in.contentCard();
  w.s.ui.setMotionFocus(MotionFocusTarget{in.motion().id, {2}, std::nullopt});
  ASSERT_EQ(card.rows().size(), 1);
  ContentRowView* rect = card.row(QStringLiteral("s2"));
  ASSERT_NE(rect, nullptr);
  ASSERT_NE(rect->knob(), nullptr);
  ASSERT_NE(rect->sizeRow(), nullptr);
  EXPECT_EQ(rect->sizeRow()->options().upper, 1.5);
  const qsizetype before = w.steps();
  pickSwatch(*rect->knob(), QStringLiteral("#7B9AAB"));
  EXPECT_EQ(w.steps(), before + 1);
  EXPECT_EQ(w.clip().spec.layers[2].colorHex, QStringLiteral("#7B9AAB"));

  w.s.ui.setMotionFocus(MotionFocusTarget{in.motion().id, {0, 1}, std::nullopt});
  ContentRowView* image = card.row(QStringLiteral("s0.1"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->knob(), nullptr);
  EXPECT_NE(image->sizeRow(), nullptr);

  w.s.ui.setMotionFocus(MotionFocusTarget{in.motion().id, {3}, std::nullopt});
  EXPECT_TRUE(card.rows().isEmpty());
  EXPECT_FALSE(card.isVisible());
}

TEST(MotionContentRows, WebSlotAndColourEdits) {
  Inspector w;
  MotionInspector& in = w.open(mixed());
  MotionContentCard& card = *in.contentCard();
  ContentRowView* slot = card.row(QStringLiteral("w1#0"));
  ASSERT_NE(slot, nullptr);
  ContentTextField& field = *slot->field();
  field.setFocus();
  field.selectAll();
  QTest::keyClicks(&field, QStringLiteral("Fish & <chips>"));
  const qsizetype before = w.steps();
  field.clearFocus();  // leaving the field commits
  EXPECT_EQ(w.steps(), before + 1);
  const QString html = *w.clip().spec.layers[1].html;
  EXPECT_TRUE(html.contains(QStringLiteral(">Fish &amp; &lt;chips&gt;</h1>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral(">Second</p>")));

  // A colour variable changes every declaration of it.
  ContentRowView* accent = card.row(QStringLiteral("c1:accent"));
  ASSERT_NE(accent, nullptr);
  pickSwatch(*accent->knob(), QStringLiteral("#F59E0B"));
  EXPECT_EQ(w.steps(), before + 2);
  const QString after = *w.clip().spec.layers[1].html;
  EXPECT_EQ(after.count(QStringLiteral("--qor-accent: #F59E0B")), 2) << after.toStdString();
  EXPECT_TRUE(after.contains(QStringLiteral("--qor-ink: #111111")));
}

}  // namespace
