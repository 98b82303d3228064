#include "Design/QorColors.h"

#include <gtest/gtest.h>

namespace {

QColor whiteAt(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

TEST(QorColors, PaletteHoldsItsNamedColours) {
  EXPECT_EQ(QorColors::accent, QColor(QStringLiteral("#A8C152")));
  EXPECT_EQ(QorColors::bg, QColor(0, 0, 0));
  EXPECT_EQ(QorColors::fg, QorColors::cream);
  EXPECT_EQ(QorColors::cream, QColor(QStringLiteral("#F1ECE5")));
  // The strongest translucent level is 0.85, not 0.80.
  EXPECT_EQ(QorColors::fg80, whiteAt(0.85));
  EXPECT_EQ(QorColors::fg30, whiteAt(0.3));
  EXPECT_EQ(QorColors::borderFaint, whiteAt(0.06));
}

TEST(QorColors, ClipLabelsHaveTheirTimelineColours) {
  const struct {
    const char* name;
    ClipLabel label;
    std::optional<QColor> colour;
  } cases[] = {
      {"none has no colour", ClipLabel::none, std::nullopt},
      {"olive is accentLo", ClipLabel::olive, QorColors::accentLo},
      {"teal is teal", ClipLabel::teal, QorColors::teal},
      {"sand", ClipLabel::sand, QColor(QStringLiteral("#C9B08A"))},
      {"plum", ClipLabel::plum, QColor(QStringLiteral("#9B7FA6"))},
      {"slate", ClipLabel::slate, QColor(QStringLiteral("#8892A0"))},
      {"moss", ClipLabel::moss, QColor(QStringLiteral("#7E8F5A"))},
      {"clay", ClipLabel::clay, QColor(QStringLiteral("#A6766B"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QorColors::label(c.label), c.colour);
  }
}

}  // namespace
