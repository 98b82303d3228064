// The subject-matte cache's scheduling: source seconds become frame ticks,
// a range asked for twice is scheduled once, and empty ranges are ignored.

#include "Engine/Subject/SubjectMaskCache.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Range = SubjectMaskCache::Range;

TEST(SubjectMaskCache, TicksRoundOutwardAndRefuseEmptyRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double from, to;
    std::optional<std::pair<qint64, qint64>> ticks;
  } cases[] = {
      {"whole seconds", 2, 5, std::pair<qint64, qint64>{60, 150}},
      {"between frames", 0.01, 0.99, std::pair<qint64, qint64>{0, 30}},
      {"before the start", -1, 1, std::pair<qint64, qint64>{-30, 30}},
      {"empty", 3, 3, std::nullopt},
      {"reversed", 5, 2, std::nullopt},
      {"not a number", nan, 2, std::nullopt},
      {"endless", 0, inf, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubjectMaskCache::ticks(c.from, c.to), c.ticks);
  }
}

TEST(SubjectMaskCache, ARangeAskedForTwiceIsScheduledOnce) {
  SubjectMaskCache cache;
  const QUrl a = QUrl::fromLocalFile(QStringLiteral("/media/a.mov"));
  const QUrl b = QUrl::fromLocalFile(QStringLiteral("/media/b.mov"));
  const auto person = SubjectMaskMode::person();
  cache.prebake(a, 0, 10, person);
  cache.prebake(a, 0, 10, person, std::nullopt, SubjectMaskCache::Priority::background);
  cache.prebake(a, 0, 10, SubjectMaskMode::foreground());  // another mode
  cache.prebake(b, 0, 10, person);                         // another file
  cache.prebake(a, 0, 10, person, 1);                      // one subject
  cache.prebake(a, 2, 2, person);                          // empty: ignored
  EXPECT_EQ(cache.scheduled(),
            QList<Range>({{a, 0, 300, person, std::nullopt},
                          {a, 0, 300, SubjectMaskMode::foreground(), std::nullopt},
                          {b, 0, 300, person, std::nullopt},
                          {a, 0, 300, person, 1}}));
}

TEST(SubjectMaskCache, TestsReplaceTheSharedCache) {
  SubjectMaskCache& real = SubjectMaskCache::shared();
  SubjectMaskCache fake;
  SubjectMaskCache::useSharedForTesting(&fake);
  EXPECT_EQ(&SubjectMaskCache::shared(), &fake);
  SubjectMaskCache::useSharedForTesting(nullptr);
  EXPECT_EQ(&SubjectMaskCache::shared(), &real);
}

}  // namespace
