// The kit's clickable rows: a disabled action row takes no clicks, the
// toggle row's switch follows the document's value, and card titles show
// their badge only when given one.

#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorRows.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(KitRows, DisabledActionRowIgnoresClicks) {
  const struct {
    const char* name;
    bool disabled;
    int clicks;
  } cases[] = {{"enabled", false, 1}, {"disabled", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionRow row(QStringLiteral("Unlink"), InspectorGlyphs::Symbol::scissors, c.disabled);
    row.resize(200, 20);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QSignalSpy clicked(&row, &QAbstractButton::clicked);
    QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    EXPECT_EQ(clicked.size(), c.clicks);  // the empty space after the label counts
  }
}

TEST(KitRows, ToggleSwitchFollowsEveryChangeOfTheValue) {
  QorToggleRow row(QStringLiteral("enhance voice"), false);
  row.resize(200, 17);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  QSignalSpy clicked(&row, &QAbstractButton::clicked);
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_EQ(clicked.size(), 1);
  EXPECT_FALSE(row.isOn());  // the caller flips the document, then the row
  row.setOn(true);
  EXPECT_TRUE(TestSupport::waitUntil([&] { return row.knobPosition() == 1.0; }, 2000));
  row.setOn(false);  // say an undo
  EXPECT_TRUE(TestSupport::waitUntil([&] { return row.knobPosition() == 0.0; }, 2000));
}

TEST(KitRows, CardTitleBadge) {
  CardTitle plain(QStringLiteral("speed"));
  EXPECT_EQ(plain.badge(), std::nullopt);
  CardTitle badged(QStringLiteral("color"), QStringLiteral("on"));
  EXPECT_EQ(badged.badge(), std::optional<QString>(QStringLiteral("on")));
  badged.setBadge(std::nullopt);
  EXPECT_EQ(badged.badge(), std::nullopt);
}

}  // namespace
