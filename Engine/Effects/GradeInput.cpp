#include "Engine/Effects/GradeInput.h"

#include "Engine/Effects/CameraLogCurves.h"
#include "Platform/Image/HexColor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace GradeInput {
namespace {

std::optional<double> number(const QJsonObject& input, const char* key) {
  const QJsonValue v = input.value(QLatin1String(key));
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

void limited(const QJsonObject& input, const char* key, double low, double high, double& field) {
  if (const auto v = number(input, key); v && !std::isnan(*v)) field = std::clamp(*v, low, high);
}

void wheel(const QJsonObject& input, const char* hexKey, const char* amountKey,
           ColorWheels::Wheel& w) {
  const QJsonValue v = input.value(QLatin1String(hexKey));
  if (!v.isString()) return;
  const QString text = v.toString();
  if (text.isEmpty()) {
    w = {0, 0, 0};
    return;
  }
  const std::optional<QColor> colour = colorFromHex(text);
  if (!colour) return;
  double amount = number(input, amountKey).value_or(25);
  if (std::isnan(amount)) amount = 25;
  w = ColorWheels::offset(colour->red() / 255.0, colour->green() / 255.0, colour->blue() / 255.0,
                          std::clamp(amount, 0.0, 100.0));
}

}  // namespace

void apply(const QJsonObject& input, GradeSettings& g) {
  limited(input, "exposure", -4, 4, g.exposure);
  limited(input, "contrast", -100, 100, g.contrast);
  limited(input, "saturation", -100, 100, g.saturation);
  limited(input, "temperature", -100, 100, g.temperature);
  limited(input, "tint", -100, 100, g.tint);
  limited(input, "lift", -100, 100, g.lift);
  limited(input, "gamma", -100, 100, g.gamma);
  limited(input, "gain", -100, 100, g.gain);
  if (const QJsonValue v = input.value(QLatin1String("lutName")); v.isString())
    g.lutName = v.toString().isEmpty() ? std::nullopt : std::optional<QString>(v.toString());
  limited(input, "lutMix", 0, 100, g.lutMix);
  limited(input, "skinProtect", 0, 100, g.skinProtect);
  if (const QJsonValue v = input.value(QLatin1String("input")); v.isString()) {
    const QString text = v.toString();
    if (text.isEmpty() || text.compare(QLatin1String("rec709"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
      g.input.reset();
    else
      g.input = CameraLogCurves::named(text);
  }
  if (const QJsonValue v = input.value(QLatin1String("resetWheels")); v.isBool() && v.toBool())
    g.wheels = ColorWheels{};
  wheel(input, "shadowsHex", "shadowsAmount", g.wheels.shadows);
  wheel(input, "midtonesHex", "midtonesAmount", g.wheels.midtones);
  wheel(input, "highlightsHex", "highlightsAmount", g.wheels.highlights);
}

}  // namespace GradeInput
