#include "Engine/Motion/MotionEasingDefaults.h"

#include <QJsonArray>

namespace MotionDefaults {

namespace {

constexpr double kDefaultDuration = 4;
constexpr double kGoneAt = 0.05;       // a visibility ramp ending at or below this leaves
constexpr double kLeavingShare = 0.6;  // a move starting past this share of the scope leaves

const QString kExpoIn = QStringLiteral("expoIn");
const QString kExpoOut = QStringLiteral("expoOut");

double numberOr(const QJsonObject& object, const QString& key, double fallback) {
  const QJsonValue v = object.value(key);
  return v.isDouble() ? v.toDouble() : fallback;
}

// The array under `key` when it is present and holds only objects.
std::optional<QJsonArray> objectArray(const QJsonObject& object, const QString& key) {
  const QJsonValue v = object.value(key);
  if (!v.isArray()) return std::nullopt;
  QJsonArray array = v.toArray();
  for (const QJsonValue& element : array)
    if (!element.isObject()) return std::nullopt;
  return array;
}

bool isVisibilityProperty(const QString& property) {
  return property == QLatin1String("opacity") || property == QLatin1String("scale") ||
         property == QLatin1String("reveal") || property == QLatin1String("width") ||
         property == QLatin1String("height") || property == QLatin1String("trim");
}

}  // namespace

std::optional<QString> easing(const QJsonObject& animation, double duration) {
  const QJsonValue loop = animation.value(QStringLiteral("loop"));
  if (loop.isBool() && loop.toBool()) return std::nullopt;
  const QJsonValue propertyValue = animation.value(QStringLiteral("property"));
  const QString property = propertyValue.isString() ? propertyValue.toString() : QString();
  const double from = numberOr(animation, QStringLiteral("from"), 0);
  const double to = numberOr(animation, QStringLiteral("to"), 0);
  const double start = numberOr(animation, QStringLiteral("startSec"), 0);
  if (isVisibilityProperty(property)) return to < from && to <= kGoneAt ? kExpoIn : kExpoOut;
  if (property == QLatin1String("blur")) return from <= to ? kExpoIn : kExpoOut;
  return start >= kLeavingShare * duration ? kExpoIn : kExpoOut;
}

void walk(QJsonObject& layer, double duration) {
  static const QString animationsKey = QStringLiteral("animations");
  static const QString childrenKey = QStringLiteral("children");
  static const QString easingKey = QStringLiteral("easing");
  if (std::optional<QJsonArray> animations = objectArray(layer, animationsKey)) {
    for (qsizetype i = 0; i < animations->size(); ++i) {
      QJsonObject animation = animations->at(i).toObject();
      if (animation.contains(easingKey)) continue;
      if (const std::optional<QString> name = easing(animation, duration)) {
        animation.insert(easingKey, *name);
        animations->replace(i, animation);
      }
    }
    layer.insert(animationsKey, *animations);
  }
  if (std::optional<QJsonArray> children = objectArray(layer, childrenKey)) {
    const double childDuration = numberOr(layer, QStringLiteral("childDurationSec"), duration);
    for (qsizetype i = 0; i < children->size(); ++i) {
      QJsonObject child = children->at(i).toObject();
      walk(child, childDuration);
      children->replace(i, child);
    }
    layer.insert(childrenKey, *children);
  }
}

void applyAgentEasing(QJsonObject& document) {
  static const QString layersKey = QStringLiteral("layers");
  std::optional<QJsonArray> layers = objectArray(document, layersKey);
  if (!layers) return;
  const double duration = numberOr(document, QStringLiteral("durationSeconds"), kDefaultDuration);
  for (qsizetype i = 0; i < layers->size(); ++i) {
    QJsonObject layer = layers->at(i).toObject();
    walk(layer, duration);
    layers->replace(i, layer);
  }
  document.insert(layersKey, *layers);
}

}  // namespace MotionDefaults
