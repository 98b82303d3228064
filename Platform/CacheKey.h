#pragma once
// Keys of the per-file caches under the data folder. A file's key is the
// lowercase hex SHA-256 of the UTF-8 text
//
//     path | size | modification time [| suffix]
//
// - path: exactly as given (not resolved or normalised), so callers pass the
//   same absolute path they store;
// - size: bytes, decimal;
// - modification time: seconds since 1970-01-01 UTC, from the file's own
//   nanosecond timestamp, in one of two forms (TimeFormat):
//     WholeSeconds       truncated toward zero, decimal integer: "1700000000"
//                        (the form of almost every cache);
//     FractionalSeconds  a double in the shortest decimal form that reads back
//                        as the same double, always with a fraction:
//                        "1700000000.25", "1700000000.0";
// - a file whose attributes can't be read gives size 0 and time 0 ("0" or
//   "0.0"), so a missing file still has a key;
// - suffix: a version or engine tag as one more "|" part ("sn_v1" gives
//   "...|sn_v1"); none when empty.
// Symbolic links are followed: the key changes when the target changes.
// A changed file gets a new key; old cache entries are never invalidated here.

#include <QString>
#include <QStringList>

namespace CacheKey {

enum class TimeFormat { WholeSeconds, FractionalSeconds };

struct FileStamp {
  qint64 size = 0;
  double modified = 0;  // seconds since 1970, with the fraction
};

// Size and modification time of the file at `path`; zeros when unreadable.
FileStamp stamp(const QString& path);

// The time as it appears in key texts.
QString formatTime(double secondsSince1970, TimeFormat format);

// The unhashed key text "path|size|time[|suffix]".
QString keyText(const QString& path, TimeFormat format = TimeFormat::WholeSeconds,
                const QString& suffix = {});

// The key: lowercase hex SHA-256 of keyText(), cut to `hexDigits` (1...64;
// 32 and 24 are the usual truncations).
QString forFile(const QString& path, TimeFormat format = TimeFormat::WholeSeconds,
                const QString& suffix = {}, int hexDigits = 64);

// Lowercase hex SHA-256 of the UTF-8 of `parts` joined by "|", cut to
// `hexDigits` (request-keyed caches hash their own parts).
QString forParts(const QStringList& parts, int hexDigits = 64);

}  // namespace CacheKey
