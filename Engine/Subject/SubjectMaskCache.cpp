#include "Engine/Subject/SubjectMaskCache.h"

#include <QMutexLocker>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

std::atomic<SubjectMaskCache*> replacement{nullptr};

}  // namespace

SubjectMaskCache& SubjectMaskCache::shared() {
  if (SubjectMaskCache* fake = replacement.load()) return *fake;
  static SubjectMaskCache cache;
  return cache;
}

std::optional<std::pair<qint64, qint64>> SubjectMaskCache::ticks(double from, double to) {
  const double first = std::floor(from * kTicksPerSecond);
  const double last = std::ceil(to * kTicksPerSecond);
  // Beyond this a tick count no longer fits (and no source lasts that long).
  constexpr double kLimit = double(std::numeric_limits<qint64>::max() / 2);
  if (!std::isfinite(first) || !std::isfinite(last) || !(last > first) ||
      std::abs(first) > kLimit || std::abs(last) > kLimit)
    return std::nullopt;
  return std::pair{qint64(first), qint64(last)};
}

void SubjectMaskCache::prebake(const QUrl& url, double from, double to, const Mode& mode,
                               std::optional<int> subjectIndex, Priority, Progress) {
  const auto span = ticks(from, to);
  if (!span) return;
  const Range range{url, span->first, span->second, mode, subjectIndex};
  QMutexLocker lock(&mutex_);
  if (scheduled_.contains(range)) return;
  scheduled_.append(range);
}

QList<SubjectMaskCache::Range> SubjectMaskCache::scheduled() const {
  QMutexLocker lock(&mutex_);
  return scheduled_;
}

void SubjectMaskCache::useSharedForTesting(SubjectMaskCache* cache) { replacement.store(cache); }
