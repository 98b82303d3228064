#pragma once
// Reading and writing helpers shared by the motion document records. They
// follow the document's strict rule: a present value of the wrong type, or a
// name that is no case of its enumeration, throws JsonDecodeError naming the
// key path; missing and null take the default.

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace MotionJson {

// Index of the present name in `names`; nullopt when missing or null.
// Throws "unknown value \"blob\"" for any other text.
std::optional<int> readCaseName(const JsonReader& reader, const QString& key,
                                const QStringList& names);

// A whole number that fits in an int (wider values fail like fractions).
int toInt(const QJsonValue& value, const QString& path);
std::optional<int> optionalInt(const JsonReader& reader, const QString& key);
int intOr(const JsonReader& reader, const QString& key, int fallback);

std::optional<QList<double>> optionalDoubles(const JsonReader& reader, const QString& key);
std::optional<QList<QString>> optionalStrings(const JsonReader& reader, const QString& key);
std::optional<QList<int>> optionalInts(const JsonReader& reader, const QString& key);

QJsonArray toArray(const QList<double>& values);
QJsonArray toArray(const QList<QString>& values);
QJsonArray toArray(const QList<int>& values);

// Writes `value` under `key` only when it is present.
template <class T>
void putOptional(QJsonObject& object, const QString& key, const std::optional<T>& value) {
  if (!value) return;
  if constexpr (std::is_same_v<T, QList<double>> || std::is_same_v<T, QList<QString>> ||
                std::is_same_v<T, QList<int>>)
    object.insert(key, toArray(*value));
  else
    object.insert(key, *value);
}

// Every element of a list of objects, each read through its own reader.
template <class T>
QList<T> objectList(const JsonReader& reader, const QString& key) {
  return reader.objectListOr<T>(key, [](const JsonReader& r) { return T::fromJson(r); });
}

}  // namespace MotionJson
