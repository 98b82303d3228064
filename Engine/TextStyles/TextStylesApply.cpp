// Applying a style's keys to a text layer, and fetching its font.
#include "Engine/TextStyles/TextStyles.h"
#include "Engine/Typography/QorFonts.h"

#include <QHash>

#include <algorithm>

namespace TextStyles {
namespace {

std::optional<double> number(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isDouble()) return v.toDouble();
  if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
  return std::nullopt;
}

void setNumber(const QJsonObject& o, const char* key, double& field, double lo, double hi) {
  if (const auto n = number(o, key)) field = std::clamp(*n, lo, hi);
}

// A colour key: the string as written, or no colour for "none" in any case.
void setColor(const QJsonObject& o, const char* key, std::optional<QString>& field) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return;
  const QString text = v.toString();
  if (text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
    field.reset();
  else
    field = text;
}

void setBool(const QJsonObject& o, const char* key, bool& field) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isBool()) field = v.toBool();
}

constexpr double kUnbounded = 1e300;

}  // namespace

void applyProperties(const QJsonObject& p, MotionLayer& layer) {
  if (const QJsonValue font = p.value(QLatin1String("font")); font.isString()) {
    const QString name = font.toString();
    if (name.isEmpty() || name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
      layer.fontName.reset();
    else
      layer.fontName = name;
  }
  if (const QJsonValue weight = p.value(QLatin1String("weight")); weight.isString())
    layer.fontWeight = weight.toString().toLower();
  setBool(p, "italic", layer.italic);
  if (const QJsonValue axes = p.value(QLatin1String("fontAxes")); axes.isObject()) {
    QMap<QString, double> values;
    const QJsonObject o = axes.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
      if (it.value().isDouble()) values.insert(it.key(), it.value().toDouble());
    if (values.isEmpty())
      layer.fontAxes.reset();
    else
      layer.fontAxes = values;
  }
  setNumber(p, "scaleX", layer.scaleX, 0.05, kUnbounded);
  setNumber(p, "scaleY", layer.scaleY, 0.05, kUnbounded);
  setNumber(p, "tracking", layer.tracking, -0.1, 1);
  setNumber(p, "opacity", layer.opacity, 0, 1);
  setColor(p, "shadowColor", layer.shadowColorHex);
  setNumber(p, "shadowOpacity", layer.shadowOpacity, 0, 1);
  setNumber(p, "shadowRadius", layer.shadowRadius, 0, 120);
  setNumber(p, "shadowX", layer.shadowX, -200, 200);
  setNumber(p, "shadowY", layer.shadowY, -200, 200);
  setColor(p, "strokeColor", layer.strokeColorHex);
  setNumber(p, "strokeWidth", layer.strokeWidth, 0, 20);
  setColor(p, "backgroundColor", layer.backgroundHex);
  setNumber(p, "backgroundOpacity", layer.backgroundOpacity, 0, 1);
  setNumber(p, "backgroundPadding", layer.backgroundPaddingRel, 0, 1.5);
  setNumber(p, "backgroundCornerRadius", layer.backgroundCornerRadiusRel, 0, 1);
  if (const QJsonValue a = p.value(QLatin1String("alignment")); a.isString()) {
    const QString text = a.toString();
    if (text == QLatin1String("left") || text == QLatin1String("center") ||
        text == QLatin1String("right"))
      layer.alignment = text;
  }
  setNumber(p, "lineSpacing", layer.lineSpacingRel, 0.6, 3);
  setColor(p, "gradientColor", layer.gradientColorHex);
  if (const auto angle = number(p, "gradientAngle")) layer.gradientAngleDeg = *angle;
  setColor(p, "glowColor", layer.glowColorHex);
  setNumber(p, "glowRadius", layer.glowRadius, 0, 120);
  setNumber(p, "glowOpacity", layer.glowOpacity, 0, 1);
  setNumber(p, "blur", layer.blur, 0, 60);
  setBool(p, "uppercase", layer.uppercase);
  setBool(p, "karaoke", layer.karaoke);
  setColor(p, "karaokeColor", layer.karaokeColorHex);
  if (const QJsonValue c = p.value(QLatin1String("color")); c.isString())
    layer.colorHex = c.toString();
}

void apply(const Style& style, MotionLayer& layer, double /*canvasHeight*/) {
  const QJsonObject& d = style.defaults;
  applyProperties(d, layer);
  if (const auto px = number(d, "fontSizePx1080"))
    layer.sizeRel = std::clamp(*px / 1080.0, 0.01, 0.5);
  setNumber(d, "y", layer.y, 0, 1);
  if (const QJsonValue delivery = d.value(QLatin1String("delivery")); delivery.isString())
    layer.delivery = delivery.toString();
}

std::optional<FontRequest> fontRequest(const Style& style) {
  const QJsonValue font = style.defaults.value(QLatin1String("font"));
  if (!font.isString()) return std::nullopt;
  FontRequest request;
  request.family = font.toString();
  if (request.family.isEmpty() ||
      request.family.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
    return std::nullopt;
  static const QHash<QString, int> weights{
      {QStringLiteral("thin"), 100},     {QStringLiteral("light"), 300},
      {QStringLiteral("regular"), 400},  {QStringLiteral("medium"), 500},
      {QStringLiteral("semibold"), 600}, {QStringLiteral("bold"), 700},
      {QStringLiteral("heavy"), 800},    {QStringLiteral("black"), 900}};
  const QJsonValue weight = style.defaults.value(QLatin1String("weight"));
  const QString name = weight.isString() ? weight.toString().toLower() : QStringLiteral("semibold");
  request.weight = weights.value(name, 600);
  const QJsonValue italic = style.defaults.value(QLatin1String("italic"));
  request.italic = italic.isBool() && italic.toBool();
  return request;
}

void ensureFonts(const Style& style) {
  const std::optional<FontRequest> request = fontRequest(style);
  if (!request) return;
  // Runs on by itself; nothing waits for it and its outcome is dropped.
  QorFonts::ensure(request->family, {request->weight}, request->italic);
}

}  // namespace TextStyles
