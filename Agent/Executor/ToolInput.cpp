#include "Agent/Executor/ToolInput.h"

#include "Engine/Model/ModelJson.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace ToolInput {

namespace {

// 2^63: the first double that no longer fits a qint64.
constexpr double kInt64Limit = 9223372036854775808.0;

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

std::optional<double> number(const QJsonObject& input, const QString& key) {
  const QJsonValue v = input.value(key);
  if (v.isDouble()) return v.toDouble();
  if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<qint64> integer(const QJsonObject& input, const QString& key) {
  const std::optional<double> n = number(input, key);
  if (!n) return std::nullopt;
  const double t = std::trunc(*n);
  // Also refuses NaN and infinities, which a decoder may hand over.
  if (!(t > -kInt64Limit && t < kInt64Limit)) return std::nullopt;
  return static_cast<qint64>(t);
}

std::optional<bool> boolean(const QJsonObject& input, const QString& key) {
  const QJsonValue v = input.value(key);
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

std::optional<QString> text(const QJsonObject& input, const QString& key) {
  const QJsonValue v = input.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<QUuid> parseId(const QString& text) {
  if (text.size() != 36) return std::nullopt;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i])) return std::nullopt;
  }
  return QUuid::fromString(text);
}

std::optional<QUuid> id(const QJsonObject& input, const QString& key) {
  const std::optional<QString> t = text(input, key);
  if (!t) return std::nullopt;
  return parseId(*t);
}

std::optional<QString> idText(const QJsonObject& input, const QString& key) {
  return text(input, key);
}

bool matchesIdText(const QString& text, const QUuid& id) { return text == uuidText(id); }

QList<QUuid> idList(const QJsonObject& input, const QString& key) {
  const QJsonValue v = input.value(key);
  QList<QUuid> ids;
  if (!v.isArray()) return ids;
  for (const QJsonValue& element : v.toArray()) {
    if (!element.isString()) continue;
    const std::optional<QUuid> parsed = parseId(element.toString());
    if (parsed && !ids.contains(*parsed)) ids.append(*parsed);
  }
  return ids;
}

std::optional<QStringList> textList(const QJsonObject& input, const QString& key) {
  const QJsonValue v = input.value(key);
  if (!v.isArray()) return std::nullopt;
  QStringList texts;
  for (const QJsonValue& element : v.toArray()) {
    if (!element.isString()) return std::nullopt;
    texts.append(element.toString());
  }
  return texts;
}

double clamped(const QJsonObject& input, const QString& key, double fallback, double low,
               double high) {
  const std::optional<double> n = number(input, key);
  if (!n) return fallback;
  return std::isnan(*n) ? low : std::clamp(*n, low, high);
}

qint64 clampedInteger(const QJsonObject& input, const QString& key, qint64 fallback, qint64 low,
                      qint64 high) {
  const std::optional<double> n = number(input, key);
  if (!n || std::isnan(*n)) return fallback;
  // Huge values clamp too instead of counting as absent.
  return qint64(std::clamp(std::trunc(*n), double(low), double(high)));
}

}  // namespace ToolInput
