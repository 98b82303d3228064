#include "Platform/ProcessMemory.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(ProcessMemoryTest, SplitsTheRollupIntoAnonymousAndFileBacked) {
  const QByteArray rollup =
      "555c48ffa000-7ffdfdfe9000 ---p 00000000 00:00 0                          [rollup]\n"
      "Rss:              121856 kB\n"
      "Pss:               90000 kB\n"
      "Pss_Anon:          40000 kB\n"
      "Shared_Clean:      70000 kB\n"
      "Private_Clean:     10000 kB\n"
      "Private_Dirty:     41856 kB\n"
      "Anonymous:         40960 kB\n";
  const std::optional<ProcessMemory::Resident> r = ProcessMemory::parseRollup(rollup);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->residentBytes, 121856LL * 1024);
  EXPECT_EQ(r->anonymousBytes, 40960LL * 1024);
  EXPECT_EQ(r->fileBytes, (121856LL - 40960) * 1024) << "Pss_Anon is not Anonymous";
  EXPECT_EQ(r->privateBytes, 51856LL * 1024);
  EXPECT_EQ(r->proportionalBytes, 90000LL * 1024);

  struct Case {
    const char* name;
    QByteArray text;
  } broken[] = {
      {"no Rss", "Anonymous: 10 kB\n"},
      {"no Anonymous", "Rss: 10 kB\n"},
      {"a figure that is not a number", "Rss: many kB\nAnonymous: 10 kB\n"},
      {"empty", ""},
  };
  for (const Case& c : broken) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ProcessMemory::parseRollup(c.text));
  }
}

// Freed heap pages leave the resident figure once released.
TEST(ProcessMemoryTest, ReleasingTheFreeHeapLowersWhatIsResident) {
  if (TestSupport::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's allocator replaces glibc's heap, which this measures";
  ASSERT_TRUE(ProcessMemory::read());
  // Many blocks below glibc's mmap threshold, touched, then freed between
  // small pinned ones, so they can neither merge nor shrink the arena's top:
  // they stay resident until the heap is trimmed.
  constexpr int kBlocks = 4096;
  constexpr size_t kBlock = 16 * 1024;
  auto blocks = std::make_unique<char*[]>(kBlocks);
  auto pins = std::make_unique<char*[]>(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    blocks[i] = new char[kBlock];
    std::memset(blocks[i], 1, kBlock);
    pins[i] = new char[32];
  }
  for (int i = 0; i < kBlocks; ++i) delete[] blocks[i];
  const qint64 before = ProcessMemory::read()->residentBytes;
  EXPECT_GE(ProcessMemory::freeHeapBytes(), qint64(kBlocks) * qint64(kBlock) / 2);
  ProcessMemory::releaseFreeHeap();
  const qint64 after = ProcessMemory::read()->residentBytes;
  for (int i = 0; i < kBlocks; ++i) delete[] pins[i];
  EXPECT_LT(after, before - qint64(kBlocks) * qint64(kBlock) / 2);
}

}  // namespace
