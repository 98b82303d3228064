// Shapes shared by tool results: rounding, track labels, numbers in messages.

#include "Agent/Executor/ToolOutput.h"

#include "Agent/Executor/ExecutorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ToolOutput, RoundingTakesHalvesAwayFromZeroAndNeverGivesNegativeZero) {
  EXPECT_EQ(ToolOutput::rounded(2.5, 0), 3);
  EXPECT_EQ(ToolOutput::rounded(-2.5, 0), -3);
  EXPECT_EQ(ToolOutput::rounded(9.95, 1), 10.0);
  EXPECT_EQ(ToolOutput::r3(1.23456), 1.235);
  EXPECT_EQ(ToolOutput::r3(10.0 / 3), 3.333);
  EXPECT_FALSE(std::signbit(ToolOutput::r3(-0.0001)));
}

TEST(ToolOutput, TrackLabelsAreOneBased) {
  EXPECT_EQ(ToolOutput::videoTrackLabel(0), QStringLiteral("V1"));
  EXPECT_EQ(ToolOutput::videoTrackLabel(7), QStringLiteral("V8"));
  EXPECT_EQ(ToolOutput::audioTrackLabel(0), QStringLiteral("A1"));
}

TEST(ToolOutput, NumbersInMessagesUseTheShortestFormWithOneDecimalForWholeNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {3, "3.0"},      {1.5, "1.5"}, {0.1, "0.1"}, {-2, "-2.0"}, {1.0 / 3, "0.3333333333333333"},
      {1e21, "1e+21"}, {0, "0.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToolOutput::decimalText(c.value), QString::fromLatin1(c.text));
  }
  EXPECT_EQ(ToolOutput::decimalText(std::numeric_limits<double>::quiet_NaN()),
            QStringLiteral("nan"));
}

}  // namespace
