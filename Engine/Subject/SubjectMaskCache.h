#pragma once
// The shared cache of subject mattes: per-frame mattes of a source file for a
// matte mode, baked in the background and read by the compositor.
//
// This form schedules and remembers bake requests and bakes nothing yet:
// `prebake` records the requested range of source frames (30 ticks per
// second, the start rounded down and the end up) and returns at once; a
// range already scheduled for the same file, mode and subject is not
// scheduled again. The compositor keeps drawing without mattes until the
// baker lands behind this interface.
//
// Tests replace the shared cache with their own subclass through
// `useSharedForTesting` and read what was asked of it.
//
// Thread contract: `prebake` and `scheduled` may be called from any thread;
// the list is guarded by mutex_.

#include "Engine/Model/SubjectMaskMode.h"

#include <QList>
#include <QMutex>
#include <QUrl>

#include <functional>
#include <optional>

class SubjectMaskCache {
 public:
  using Mode = SubjectMaskMode;
  // The queue a bake runs on, most urgent last.
  enum class Priority { background, utility, userInitiated };
  // Fraction 0…1 of a bake done; called on the main thread.
  using Progress = std::function<void(double)>;

  static constexpr int kTicksPerSecond = 30;

  struct Range {
    QUrl url;
    qint64 fromTick = 0;
    qint64 toTick = 0;
    Mode mode;
    std::optional<int> subjectIndex;
    bool operator==(const Range&) const = default;
  };

  SubjectMaskCache() = default;
  virtual ~SubjectMaskCache() = default;
  SubjectMaskCache(const SubjectMaskCache&) = delete;
  SubjectMaskCache& operator=(const SubjectMaskCache&) = delete;

  static SubjectMaskCache& shared();
  // Tests: makes `cache` the shared one (not owned); null restores the real
  // one.
  static void useSharedForTesting(SubjectMaskCache* cache);

  // Schedules a background bake of the mattes of `url` between the source
  // times `from` and `to` (seconds); returns at once. A range that is empty
  // or not finite after rounding is ignored.
  virtual void prebake(const QUrl& url, double from, double to, const Mode& mode,
                       std::optional<int> subjectIndex = std::nullopt,
                       Priority priority = Priority::utility, Progress progress = {});

  // The ranges scheduled so far, in request order.
  QList<Range> scheduled() const;

  // [floor(from · 30), ceil(to · 30)]; nothing for a range that is empty,
  // reversed or not finite.
  static std::optional<std::pair<qint64, qint64>> ticks(double from, double to);

 private:
  mutable QMutex mutex_;
  QList<Range> scheduled_;
};
