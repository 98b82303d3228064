#pragma once
// A moment stored in documents as seconds since 2001-01-01 00:00:00 UTC
// (fractions allowed). The stored double is kept as is, so a date read from a
// document writes back bit for bit; conversion to QDateTime is for display
// and file-system dates only (millisecond precision).

#include <QDateTime>

#include <compare>

struct ReferenceDate {
  // 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
  static constexpr double kUnixOffset = 978307200.0;

  double secondsSinceReference = 0;

  static ReferenceDate now();
  static ReferenceDate fromDateTime(const QDateTime& dateTime);
  QDateTime toDateTime() const;

  bool operator==(const ReferenceDate&) const = default;
  auto operator<=>(const ReferenceDate&) const = default;
};
