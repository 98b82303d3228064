#include "Platform/SystemMemory.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <optional>

namespace {

TEST(SystemMemoryTest, ReadsTheTotalAndAvailableLinesOfMeminfo) {
  struct Case {
    const char* name;
    QByteArray text;
    std::optional<SystemMemory::Reading> expected;
  };
  const Case cases[] = {
      {"kernel layout",
       "MemTotal:       16303660 kB\nMemFree:         1024000 kB\n"
       "MemAvailable:    8151830 kB\nBuffers:          123456 kB\n",
       SystemMemory::Reading{16303660LL * 1024, 8151830LL * 1024}},
      {"no final newline", "MemAvailable: 10 kB\nMemTotal: 100 kB",
       SystemMemory::Reading{100 * 1024, 10 * 1024}},
      {"nothing available", "MemTotal: 100 kB\nMemAvailable: 0 kB\n",
       SystemMemory::Reading{100 * 1024, 0}},
      // Kernels before 3.14 have no MemAvailable line.
      {"no available line", "MemTotal: 100 kB\nMemFree: 50 kB\n", std::nullopt},
      {"no total line", "MemAvailable: 50 kB\n", std::nullopt},
      {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
      {"not a number", "MemTotal: many kB\nMemAvailable: 5 kB\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemMemory::parseMeminfo(c.text), c.expected);
  }
}

TEST(SystemMemoryTest, PressureStartsBelowATenthAvailable) {
  EXPECT_TRUE(SystemMemory::underPressure({1000, 99}));
  EXPECT_FALSE(SystemMemory::underPressure({1000, 100}));
  EXPECT_FALSE(SystemMemory::underPressure({1000, 1000}));
}

TEST(SystemMemoryTest, ThisMachineHasFiguresThatAgree) {
  const std::optional<SystemMemory::Reading> now = SystemMemory::read();
  ASSERT_TRUE(now.has_value());
  EXPECT_GT(now->totalBytes, 0);
  EXPECT_LE(now->availableBytes, now->totalBytes);
  // MemTotal leaves out what the kernel reserved at boot.
  EXPECT_GE(SystemMemory::physicalBytes(), now->totalBytes);
}

}  // namespace
