#pragma once
// Value forms shared by the document's records: upper-case UUID text,
// absolute URL text, dates, unordered track sets and record lists.

#include "Engine/Model/ReferenceDate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>

class JsonReader;

// Canonical 36-character form, upper-case hexadecimal, no braces.
QString uuidText(const QUuid& id);
// The same 36 characters written into `out`, without a string.
inline constexpr qsizetype kUuidTextLength = 36;
void writeUuidText(const QUuid& id, char* out);

// UUID at `key`; missing or null gives a fresh random id, a malformed one
// fails.
QUuid uuidOrFresh(const JsonReader& reader, const QString& key);

// A record with its declared defaults, for a reader to fill in. Records
// draw a fresh id from the system's random source when default-constructed;
// this copies one made once instead, so the reader sets the id itself (the
// one read, or `QUuid::createUuid()` where a missing id takes a fresh one).
template <class T>
T blankRecord() {
  static const T blank;
  return blank;
}

// URL text: the fully encoded absolute form ("file:///a%20b.mov").
QString urlText(const QUrl& url);
// Required URL at `key`; text that does not parse as a URL fails.
QUrl requireUrl(const JsonReader& reader, const QString& key);

// A date number at `key`; missing or null gives nullopt, any other type fails.
std::optional<ReferenceDate> optionalDate(const JsonReader& reader, const QString& key);
ReferenceDate requireDate(const JsonReader& reader, const QString& key);

// A list of integers in any order; duplicates collapse. Missing or null is
// the empty set. Written in ascending order so equal sets write equal text.
QSet<qint64> readTrackSet(const JsonReader& reader, const QString& key);
QJsonArray trackSetToJson(const QSet<qint64>& tracks);

// A list of strings; missing or null is empty; anything else fails.
QList<QString> readStringList(const JsonReader& reader, const QString& key);

template <class List>
QJsonArray recordsToJson(const List& records) {
  QJsonArray out;
  for (const auto& r : records) out.append(r.toJson());
  return out;
}

// Position of `raw` among an enumeration's raw values (exact,
// case-sensitive match), or nullopt.
template <size_t N>
std::optional<size_t> rawValueIndex(const std::array<const char*, N>& rawValues,
                                    const QString& raw) {
  for (size_t i = 0; i < N; ++i)
    if (raw == QLatin1String(rawValues[i])) return i;
  return std::nullopt;
}
