// Hue names: twelve 30-degree bands centred on multiples of 30.

#include "Engine/Color/ColorRead.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ColorRead, HueNamesByBand) {
  struct Case {
    double degrees;
    const char* name;
  };
  const Case cases[] = {
      {0, "red"},           {14.9, "red"},   {15, "orange"},        {60, "yellow"},
      {90, "yellow-green"}, {120, "green"},  {150, "spring green"}, {180, "cyan"},
      {215, "teal-blue"},   {240, "blue"},   {270, "violet"},       {300, "magenta"},
      {330, "rose"},        {344.9, "rose"}, {345, "red"},          {360, "red"},
      {-50, "magenta"},     {720, "red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(ColorRead::hueName(c.degrees).toStdString(), c.name);
  }
  EXPECT_EQ(ColorRead::hueName(std::numeric_limits<double>::quiet_NaN()).toStdString(), "red");
}

}  // namespace
