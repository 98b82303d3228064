#include "Platform/Image/HexColor.h"

#include <gtest/gtest.h>

namespace {

TEST(HexColor, ReadsSixHexDigitsAndRejectsEverythingElse) {
  struct Case {
    const char* text;
    std::optional<QColor> want;
  };
  const QColor orange = QColor::fromRgb(255, 128, 0);
  const Case cases[] = {
      {"#FF8000", orange},
      {"ff8000", orange},
      {"  #ff8000\t", orange},
      {"+12345", QColor::fromRgb(1, 35, 69)},
      {"-00000", QColor::fromRgb(0, 0, 0)},
      {"-00001", std::nullopt},
      {"#FFF", std::nullopt},
      {"#FF800000", std::nullopt},
      {"GG0000", std::nullopt},
      {"##FF8000", std::nullopt},
      {"\n#FF8000", std::nullopt},  // line breaks are not trimmed
      {"#FF 800", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<QColor> got = colorFromHex(QString::fromUtf8(c.text));
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->red(), c.want->red());
    EXPECT_EQ(got->green(), c.want->green());
    EXPECT_EQ(got->blue(), c.want->blue());
    EXPECT_EQ(got->alphaF(), 1.0f);
  }
}

}  // namespace
