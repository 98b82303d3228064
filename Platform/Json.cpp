#include "Platform/Json.h"

#include <cmath>

JsonDecodeError::JsonDecodeError(QString p, QString r)
    : path(std::move(p)), reason(std::move(r)), what_(message().toUtf8()) {}

QString JsonDecodeError::message() const {
  return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason;
}

const char* JsonDecodeError::what() const noexcept { return what_.constData(); }

QString joinPath(const QString& base, QStringView key) {
  if (base.isEmpty()) return key.toString();
  return base + QLatin1Char('.') + key.toString();
}

QString indexPath(const QString& base, qsizetype index) {
  return base + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

namespace {

[[noreturn]] void wrongType(const QString& path, const char* expected) {
  throw JsonDecodeError(path, QStringLiteral("expected %1").arg(QLatin1String(expected)));
}

}  // namespace

double jsonDouble(const QJsonValue& v, const QString& path) {
  if (!v.isDouble()) wrongType(path, "a number");
  return v.toDouble();
}

qint64 jsonInt(const QJsonValue& v, const QString& path) {
  if (!v.isDouble()) wrongType(path, "an integer");
  const double d = v.toDouble();
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 ||
      d >= 9223372036854775808.0)
    wrongType(path, "an integer");
  return static_cast<qint64>(d);
}

bool jsonBool(const QJsonValue& v, const QString& path) {
  if (!v.isBool()) wrongType(path, "a Boolean");
  return v.toBool();
}

QString jsonString(const QJsonValue& v, const QString& path) {
  if (!v.isString()) wrongType(path, "a string");
  return v.toString();
}

QUuid jsonUuid(const QJsonValue& v, const QString& path) {
  // Only the plain 36-character form; Qt would also take "{…}".
  const QString s = jsonString(v, path);
  const QUuid id = QUuid::fromString(s);
  if (s.size() != 36 ||
      (id.isNull() && s != QStringLiteral("00000000-0000-0000-0000-000000000000")))
    throw JsonDecodeError(path, QStringLiteral("expected a UUID"));
  return id;
}

QJsonObject jsonObject(const QJsonValue& v, const QString& path) {
  if (!v.isObject()) wrongType(path, "an object");
  return v.toObject();
}

QJsonArray jsonArray(const QJsonValue& v, const QString& path) {
  if (!v.isArray()) wrongType(path, "an array");
  return v.toArray();
}

JsonReader::JsonReader(QJsonObject object, QString path)
    : object_(std::move(object)), path_(std::move(path)) {}

bool JsonReader::has(const QString& key) const {
  const auto it = object_.constFind(key);
  return it != object_.constEnd() && !it->isNull() && !it->isUndefined();
}

void JsonReader::fail(const QString& key, const QString& reason) const {
  throw JsonDecodeError(pathOf(key), reason);
}

#define QOR_REQUIRE(key) \
  if (!has(key)) fail(key, QStringLiteral("missing required key"))

double JsonReader::requireDouble(const QString& key) const {
  QOR_REQUIRE(key);
  return jsonDouble(object_.value(key), pathOf(key));
}

qint64 JsonReader::requireInt(const QString& key) const {
  QOR_REQUIRE(key);
  return jsonInt(object_.value(key), pathOf(key));
}

bool JsonReader::requireBool(const QString& key) const {
  QOR_REQUIRE(key);
  return jsonBool(object_.value(key), pathOf(key));
}

QString JsonReader::requireString(const QString& key) const {
  QOR_REQUIRE(key);
  return jsonString(object_.value(key), pathOf(key));
}

QUuid JsonReader::requireUuid(const QString& key) const {
  QOR_REQUIRE(key);
  return jsonUuid(object_.value(key), pathOf(key));
}

JsonReader JsonReader::requireObject(const QString& key) const {
  QOR_REQUIRE(key);
  return JsonReader(jsonObject(object_.value(key), pathOf(key)), pathOf(key));
}

#undef QOR_REQUIRE

double JsonReader::doubleOr(const QString& key, double fallback) const {
  return has(key) ? jsonDouble(object_.value(key), pathOf(key)) : fallback;
}

qint64 JsonReader::intOr(const QString& key, qint64 fallback) const {
  return has(key) ? jsonInt(object_.value(key), pathOf(key)) : fallback;
}

bool JsonReader::boolOr(const QString& key, bool fallback) const {
  return has(key) ? jsonBool(object_.value(key), pathOf(key)) : fallback;
}

QString JsonReader::stringOr(const QString& key, const QString& fallback) const {
  return has(key) ? jsonString(object_.value(key), pathOf(key)) : fallback;
}

QUuid JsonReader::uuidOr(const QString& key, const QUuid& fallback) const {
  return has(key) ? jsonUuid(object_.value(key), pathOf(key)) : fallback;
}

std::optional<double> JsonReader::optionalDouble(const QString& key) const {
  if (!has(key)) return std::nullopt;
  return jsonDouble(object_.value(key), pathOf(key));
}

std::optional<qint64> JsonReader::optionalInt(const QString& key) const {
  if (!has(key)) return std::nullopt;
  return jsonInt(object_.value(key), pathOf(key));
}

std::optional<bool> JsonReader::optionalBool(const QString& key) const {
  if (!has(key)) return std::nullopt;
  return jsonBool(object_.value(key), pathOf(key));
}

std::optional<QString> JsonReader::optionalString(const QString& key) const {
  if (!has(key)) return std::nullopt;
  return jsonString(object_.value(key), pathOf(key));
}

std::optional<QUuid> JsonReader::optionalUuid(const QString& key) const {
  if (!has(key)) return std::nullopt;
  return jsonUuid(object_.value(key), pathOf(key));
}

std::optional<JsonReader> JsonReader::optionalObject(const QString& key) const {
  if (!has(key)) return std::nullopt;
  return JsonReader(jsonObject(object_.value(key), pathOf(key)), pathOf(key));
}

std::optional<QString> findNonFinite(const QJsonValue& value, const QString& path) {
  if (value.isDouble()) {
    if (!std::isfinite(value.toDouble())) return path;
    return std::nullopt;
  }
  if (value.isArray()) {
    const QJsonArray a = value.toArray();
    for (qsizetype i = 0; i < a.size(); ++i)
      if (auto bad = findNonFinite(a.at(i), indexPath(path, i))) return bad;
    return std::nullopt;
  }
  if (value.isObject()) {
    const QJsonObject o = value.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
      if (auto bad = findNonFinite(it.value(), joinPath(path, it.key()))) return bad;
  }
  return std::nullopt;
}
