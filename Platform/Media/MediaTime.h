#pragma once
// Exact media time: a 64-bit count of ticks of a 32-bit timescale (ticks per
// second), with valid and indefinite flags. Everything handed to a
// Composition, its tracks and its volume ramps is on the 600 grid
// (kCompositionTimescale), made with fromSeconds.
//
// Arithmetic of two times of different scales works on the finer scale (the
// larger timescale), exactly; comparisons are exact (cross-multiplied in 128
// bits). An invalid operand makes an invalid result.

#include <QtGlobal>

#include <cstdint>

inline constexpr int32_t kCompositionTimescale = 600;

struct MediaTime {
  int64_t value = 0;
  int32_t timescale = 0;  // > 0 for a valid time
  bool valid = false;
  bool indefinite = false;  // valid but of unknown length (a live or unbounded source)

  static MediaTime make(int64_t value, int32_t timescale);
  static MediaTime zero() { return make(0, 1); }
  static MediaTime invalidTime() { return {}; }
  static MediaTime indefiniteTime();
  // Seconds rounded to the nearest tick (halves away from zero). Not a
  // number gives an invalid time; ±infinity an indefinite one.
  static MediaTime fromSeconds(double seconds, int32_t timescale = kCompositionTimescale);

  bool isNumeric() const { return valid && !indefinite; }
  double seconds() const;
  // The same instant on `timescale`, rounded half away from zero.
  MediaTime convertScale(int32_t timescale) const;

  MediaTime operator+(const MediaTime& o) const;
  MediaTime operator-(const MediaTime& o) const;
  // Exact for numeric times; invalid or indefinite operands compare by
  // their flags (invalid < numeric < indefinite).
  int compare(const MediaTime& o) const;
  bool operator==(const MediaTime& o) const { return compare(o) == 0; }
  bool operator<(const MediaTime& o) const { return compare(o) < 0; }
  bool operator<=(const MediaTime& o) const { return compare(o) <= 0; }
  bool operator>(const MediaTime& o) const { return compare(o) > 0; }
  bool operator>=(const MediaTime& o) const { return compare(o) >= 0; }
};

// A span [start, start + duration).
struct MediaTimeRange {
  MediaTime start;
  MediaTime duration;

  MediaTime end() const { return start + duration; }
  // Both times numeric and the duration not negative.
  bool isValid() const;
  bool operator==(const MediaTimeRange&) const = default;
};

// a·num/den rounded half away from zero, in 128 bits; saturates at the
// int64 limits.
int64_t rescaleRounded(int64_t a, int64_t num, int64_t den);
