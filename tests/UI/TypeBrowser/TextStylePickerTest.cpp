// The text-style picker: groups in their fixed order, clicks that apply
// (also the current card), and the preview font of each card.
#include "Engine/Typography/FontFixtures.h"
#include "support/TestSupport.h"
#include "UI/TypeBrowser/StyleCard.h"
#include "UI/TypeBrowser/TextStylePicker.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TextStyles::Style style(const QString& id, const QString& role, const QJsonObject& defaults = {}) {
  return {id, id.toUpper(), role, QStringLiteral("about ") + id, defaults};
}

TEST(TextStylePicker, GroupsFollowTheRoleTableAndSkipOtherRoles) {
  const QList<TextStyles::Style> catalogue{style("a", "stat"), style("b", "caption"),
                                           style("c", "mystery"), style("d", "caption")};
  TextStylePicker picker([](const QString&) {}, std::nullopt, catalogue);
  EXPECT_EQ(picker.groupLabels(), (QStringList{"captions", "data"}));
  ASSERT_EQ(picker.cards().size(), 3);
  EXPECT_EQ(picker.cards()[0]->style().id, "b");
  EXPECT_EQ(picker.cards()[1]->style().id, "d");
  EXPECT_EQ(picker.cards()[2]->style().id, "a");
  const QList<TextStyles::Style> all{style("q", "quote"), style("l", "lowerThird"),
                                     style("s", "stat"), style("t", "title"),
                                     style("c", "caption")};
  EXPECT_EQ(TextStylePicker(nullptr, std::nullopt, all).groupLabels(),
            (QStringList{"titles", "lower thirds", "captions", "quotes", "data"}));
  EXPECT_TRUE(TextStylePicker(nullptr, std::nullopt, QList<TextStyles::Style>{}).cards().isEmpty());
}

TEST(TextStylePicker, ClicksApplyAlsoTheCurrentStyle) {
  QStringList applied;
  TextStylePicker picker([&](const QString& id) { applied << id; }, QStringLiteral("b"),
                         {style("a", "title"), style("b", "title")});
  picker.resize(300, 200);
  picker.show();
  EXPECT_FALSE(picker.cards()[0]->isCurrent());
  EXPECT_TRUE(picker.cards()[1]->isCurrent());
  QTest::mouseClick(picker.cards()[1], Qt::LeftButton);
  QTest::mouseClick(picker.cards()[1], Qt::LeftButton);
  QTest::mouseClick(picker.cards()[0], Qt::LeftButton);
  EXPECT_EQ(applied, (QStringList{"b", "b", "a"}));
  EXPECT_TRUE(picker.cards()[1]->isCurrent());  // the caller moves the mark
  picker.setCurrent(QStringLiteral("a"));
  EXPECT_TRUE(picker.cards()[0]->isCurrent());
  picker.setCurrent(QStringLiteral("unknown"));
  EXPECT_FALSE(picker.cards()[0]->isCurrent() || picker.cards()[1]->isCurrent());
  EXPECT_EQ(picker.cards()[0]->toolTip(), "A\nabout a");  // the name in full, then what it is for
}

TEST(TextStylePicker, CardsPreviewTheirFamilyOrTheSystemFont) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;
  service.useAsFontService();
  FontFixtures::useCatalog({});
  TextStylePicker picker(nullptr, std::nullopt,
                         {style("none", "title"), style("number", "title", {{"font", 7}}),
                          style("dejavu", "title", {{"font", "DejaVu Serif"}}),
                          style("absent", "title", {{"font", "Nowhere Grotesk"}})});
  picker.show();
  for (int i : {0, 1}) {
    const StyleCard* card = picker.cards()[i];
    EXPECT_TRUE(card->isReady());
    EXPECT_EQ(card->previewFont().family(), QApplication::font().family());
    EXPECT_EQ(card->previewFont().pointSizeF(), 20);
    EXPECT_EQ(card->previewFont().weight(), QFont::DemiBold);
  }
  EXPECT_TRUE(picker.cards()[2]->isReady());  // installed: drawn in its family from the start
  EXPECT_EQ(picker.cards()[2]->previewFont().family(), "DejaVu Serif");
  // A family neither available nor in the catalogue: one failed attempt, then ready.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return picker.cards()[3]->isReady(); }));
  EXPECT_EQ(picker.cards()[3]->previewFont().families().value(0), "Nowhere Grotesk");
}

}  // namespace
