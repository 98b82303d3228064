#include "Engine/Model/MotionJson.h"

#include <limits>

namespace MotionJson {

std::optional<int> readCaseName(const JsonReader& reader, const QString& key,
                                const QStringList& names) {
  const std::optional<QString> name = reader.optionalString(key);
  if (!name) return std::nullopt;
  const qsizetype index = names.indexOf(*name);
  if (index < 0) reader.fail(key, QStringLiteral("unknown value \"%1\"").arg(*name));
  return int(index);
}

int toInt(const QJsonValue& value, const QString& path) {
  const qint64 wide = jsonInt(value, path);
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
    throw JsonDecodeError(path, QStringLiteral("expected an integer"));
  return int(wide);
}

std::optional<int> optionalInt(const JsonReader& reader, const QString& key) {
  // As toInt, the path built only for a failure.
  const std::optional<qint64> wide = reader.optionalInt(key);
  if (!wide) return std::nullopt;
  if (*wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
    reader.fail(key, QStringLiteral("expected an integer"));
  return int(*wide);
}

int intOr(const JsonReader& reader, const QString& key, int fallback) {
  return optionalInt(reader, key).value_or(fallback);
}

std::optional<QList<double>> optionalDoubles(const JsonReader& reader, const QString& key) {
  if (!reader.has(key)) return std::nullopt;
  return reader.listOr<double>(key, &jsonDouble);
}

std::optional<QList<QString>> optionalStrings(const JsonReader& reader, const QString& key) {
  if (!reader.has(key)) return std::nullopt;
  return reader.listOr<QString>(key, &jsonString);
}

std::optional<QList<int>> optionalInts(const JsonReader& reader, const QString& key) {
  if (!reader.has(key)) return std::nullopt;
  return reader.listOr<int>(key, &toInt);
}

QJsonArray toArray(const QList<double>& values) {
  QJsonArray out;
  for (double v : values) out.append(v);
  return out;
}

QJsonArray toArray(const QList<QString>& values) { return QJsonArray::fromStringList(values); }

QJsonArray toArray(const QList<int>& values) {
  QJsonArray out;
  for (int v : values) out.append(v);
  return out;
}

}  // namespace MotionJson
