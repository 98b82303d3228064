#include "Engine/Motion/MotionDesignTokens.h"

#include <QJsonArray>

#include <cmath>

const std::array<DesignTokens::Entry, 7> DesignTokens::typeScale = {{
    {"caption", 0.035},
    {"body", 0.047},
    {"subtitle", 0.062},
    {"title", 0.083},
    {"headline", 0.111},
    {"hero", 0.148},
    {"display", 0.197},
}};

const std::array<DesignTokens::Entry, 5> DesignTokens::radii = {{
    {"sharp", 0.0},
    {"plate", 0.04},
    {"card", 0.12},
    {"chip", 0.25},
    {"pill", 0.5},
}};

const std::array<DesignTokens::Entry, 5> DesignTokens::durations = {{
    {"hit", 8.0 / 30.0},
    {"text", 14.0 / 30.0},
    {"hero", 20.0 / 30.0},
    {"exit", 10.0 / 30.0},
    {"breathe", 0.6},
}};

namespace {

constexpr double kSpacingSteps = 270;  // spacing steps per frame height

const QString kShadowRadius = QStringLiteral("shadow.radius");
const QString kShadowY = QStringLiteral("shadow.y");
const QString kShadowOpacity = QStringLiteral("shadow.opacity");
constexpr double kShadowRadiusValue = 24.0;
constexpr double kShadowYValue = 8.0;
constexpr double kShadowOpacityValue = 0.35;

// A plain decimal numeral: optional sign, digits with an optional fraction,
// optional exponent. Nothing else (no blanks, no "inf", no hex).
bool isPlainNumeral(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  const auto digits = [&] {
    const qsizetype from = i;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++i;
    return i - from;
  };
  if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
  qsizetype mantissa = digits();
  if (i < n && text[i] == QLatin1Char('.')) {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
    ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

std::optional<double> numeral(QStringView text) {
  if (!isPlainNumeral(text)) return std::nullopt;
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

double roundedToThousandths(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

std::optional<QJsonValue> DesignTokens::value(const QString& token) const {
  if (!token.startsWith(QLatin1Char('@'))) return std::nullopt;
  const QStringView name = QStringView(token).mid(1);
  static const QString space = QStringLiteral("space.");
  if (name.startsWith(space)) {
    if (const std::optional<double> n = numeral(name.mid(space.size())))
      return QJsonValue(*n / kSpacingSteps);
  }
  const QJsonObject tokens = table();
  const auto it = tokens.constFind(name);
  if (it == tokens.constEnd()) return std::nullopt;
  return it.value();
}

QJsonValue DesignTokens::resolve(const QJsonValue& json) const {
  switch (json.type()) {
    case QJsonValue::String: {
      const QString text = json.toString();
      if (!text.startsWith(QLatin1Char('@'))) return json;
      return value(text).value_or(json);
    }
    case QJsonValue::Object:
      return resolve(json.toObject());
    case QJsonValue::Array: {
      QJsonArray out;
      for (const QJsonValue& element : json.toArray()) out.append(resolve(element));
      return out;
    }
    default:
      return json;
  }
}

QJsonObject DesignTokens::resolve(const QJsonObject& json) const {
  QJsonObject out;
  for (auto it = json.constBegin(); it != json.constEnd(); ++it)
    out.insert(it.key(), resolve(it.value()));
  return out;
}

QJsonObject DesignTokens::table() const {
  QJsonObject t{
      {QStringLiteral("accent"), accent},
      {QStringLiteral("ink"), QStringLiteral("#F1ECE5")},
      {QStringLiteral("paper"), QStringLiteral("#0A0A0A")},
      {QStringLiteral("shadowColor"), QStringLiteral("#000000")},
      {kShadowRadius, kShadowRadiusValue},
      {kShadowY, kShadowYValue},
      {kShadowOpacity, kShadowOpacityValue},
      {QStringLiteral("margin"), 0.05},
      {QStringLiteral("unit"), 1.0 / kSpacingSteps},
  };
  for (const Entry& e : typeScale) t.insert(QStringLiteral("type.") + e.name, e.value);
  for (const Entry& e : radii) t.insert(QStringLiteral("radius.") + e.name, e.value);
  for (const Entry& e : durations) t.insert(QStringLiteral("dur.") + e.name, e.value);
  return t;
}

QJsonObject DesignTokens::summary() const {
  QJsonObject type;
  for (const Entry& e : typeScale) type.insert(QStringLiteral("@type.") + e.name, e.value);
  QJsonObject radius;
  for (const Entry& e : radii) radius.insert(QStringLiteral("@radius.") + e.name, e.value);
  QJsonObject duration;
  for (const Entry& e : durations)
    duration.insert(QStringLiteral("@dur.") + e.name, roundedToThousandths(e.value));
  const QString pixels = QString::number(frameHeight / kSpacingSteps, 'f', 1);
  return QJsonObject{
      {QStringLiteral("accent"), accent},
      {QStringLiteral("typeScale"), type},
      {QStringLiteral("radius"), radius},
      {QStringLiteral("spacing"), QStringLiteral("@space.N = N x (frameHeight/270); ") + pixels +
                                      QStringLiteral("px units at this frame")},
      {QStringLiteral("shadow"),
       QJsonObject{{QLatin1Char('@') + kShadowRadius, kShadowRadiusValue},
                   {QLatin1Char('@') + kShadowY, kShadowYValue},
                   {QLatin1Char('@') + kShadowOpacity, kShadowOpacityValue}}},
      {QStringLiteral("duration"), duration},
      {QStringLiteral("rule"),
       QStringLiteral("One accent, one radius rule, one type scale per piece.")},
  };
}
