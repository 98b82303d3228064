#include "Engine/Motion/MotionControlTargets.h"

#include <QHash>

#include <cmath>
#include <limits>

// The three lists are the agent's vocabulary too: it quotes them to the model
// and checks every control target it writes against them.
const QStringList& MotionLayer::controlNumberFields() {
  static const QStringList names{"x",
                                 "y",
                                 "sizeRel",
                                 "scale",
                                 "scaleX",
                                 "scaleY",
                                 "rotationDeg",
                                 "opacity",
                                 "maxWidthRel",
                                 "rotationYDeg",
                                 "rotationXDeg",
                                 "perspective",
                                 "motionBlurSamples",
                                 "strokeWidthRel",
                                 "repeatCount",
                                 "repeatScatter",
                                 "repeatDelaySec",
                                 "childTimeOffsetSec",
                                 "trim",
                                 "tracking",
                                 "lineSpacingRel",
                                 "gradientAngleDeg",
                                 "glowRadius",
                                 "glowOpacity",
                                 "blur",
                                 "shadowOpacity",
                                 "shadowRadius",
                                 "shadowX",
                                 "shadowY",
                                 "strokeWidth",
                                 "backgroundOpacity",
                                 "backgroundPaddingRel",
                                 "backgroundCornerRadiusRel",
                                 "letterStaggerSec",
                                 "letterDurSec",
                                 "letterRise",
                                 "letterStartSec",
                                 "countFrom",
                                 "countTo",
                                 "countStartSec",
                                 "countEndSec",
                                 "widthRel",
                                 "heightRel",
                                 "cornerRadiusRel",
                                 "depth",
                                 "unitStaggerSec",
                                 "unitDurSec",
                                 "unitStartSec"};
  return names;
}

const QStringList& MotionLayer::controlStringFields() {
  static const QStringList names{"colorHex",        "gradientColorHex",
                                 "glowColorHex",    "backgroundHex",
                                 "karaokeColorHex", "shadowColorHex",
                                 "strokeColorHex",  "chromaKeyHex",
                                 "fontName",        "fontWeight",
                                 "delivery",        "alignment",
                                 "anchor",          "text",
                                 "blend",           "unit"};
  return names;
}

const QStringList& MotionSpec::controlSpecFields() {
  static const QStringList names{"durationSeconds", "background"};
  return names;
}

namespace MotionControlTargets {

namespace {

using NumberWrite = void (*)(MotionLayer&, double);
using StringWrite = void (*)(MotionLayer&, const std::optional<QString>&);

constexpr double kShortestSpecDuration = 0.2;

// At least `low`; a non-number becomes `low`.
double atLeast(double v, double low) { return v >= low ? v : low; }
double within(double v, double low, double high) { return std::min(atLeast(v, low), high); }

// Whole part of `v` when it fits an int; nullopt otherwise (NaN included).
std::optional<int> truncated(double v) {
  const double t = std::trunc(v);
  if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
    return std::nullopt;
  return int(t);
}

// An optional text field: cleared by an absent or empty string or "none".
std::optional<QString> optionalString(const std::optional<QString>& s) {
  if (!s || s->isEmpty() || s->compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
    return std::nullopt;
  return s;
}

#define QOR_NUMBER(name, expr)                                               \
  {                                                                          \
    QStringLiteral(#name), [](MotionLayer& l, double v) { l.name = (expr); } \
  }
#define QOR_PLAIN(name) QOR_NUMBER(name, v)

const QHash<QString, NumberWrite>& numberWrites() {
  static const QHash<QString, NumberWrite> writes{
      QOR_PLAIN(x),
      QOR_PLAIN(y),
      QOR_PLAIN(sizeRel),
      QOR_PLAIN(scale),
      QOR_PLAIN(scaleX),
      QOR_PLAIN(scaleY),
      QOR_PLAIN(rotationDeg),
      QOR_NUMBER(opacity, within(v, 0, 1)),
      QOR_PLAIN(maxWidthRel),
      QOR_PLAIN(rotationYDeg),
      QOR_PLAIN(rotationXDeg),
      QOR_NUMBER(perspective, atLeast(v, 0.2)),
      {QStringLiteral("motionBlurSamples"),
       [](MotionLayer& l, double v) {
         if (const auto n = truncated(v)) l.motionBlurSamples = *n;
       }},
      QOR_PLAIN(strokeWidthRel),
      {QStringLiteral("repeatCount"),
       [](MotionLayer& l, double v) {
         if (const auto n = truncated(v)) l.repeatCount = std::max(*n, 1);
       }},
      QOR_PLAIN(repeatScatter),
      QOR_PLAIN(repeatDelaySec),
      QOR_PLAIN(childTimeOffsetSec),
      {QStringLiteral("trim"), [](MotionLayer&, double) {}},  // a ramp property only
      QOR_PLAIN(tracking),
      QOR_PLAIN(lineSpacingRel),
      QOR_PLAIN(gradientAngleDeg),
      QOR_PLAIN(glowRadius),
      QOR_NUMBER(glowOpacity, within(v, 0, 1)),
      QOR_NUMBER(blur, atLeast(v, 0)),
      QOR_NUMBER(shadowOpacity, within(v, 0, 1)),
      QOR_PLAIN(shadowRadius),
      QOR_PLAIN(shadowX),
      QOR_PLAIN(shadowY),
      QOR_PLAIN(strokeWidth),
      QOR_NUMBER(backgroundOpacity, within(v, 0, 1)),
      QOR_PLAIN(backgroundPaddingRel),
      QOR_PLAIN(backgroundCornerRadiusRel),
      QOR_PLAIN(letterStaggerSec),
      QOR_PLAIN(letterDurSec),
      QOR_PLAIN(letterRise),
      QOR_PLAIN(letterStartSec),
      QOR_PLAIN(countFrom),
      QOR_PLAIN(countTo),
      QOR_PLAIN(countStartSec),
      QOR_PLAIN(countEndSec),
      QOR_NUMBER(widthRel, atLeast(v, 0)),
      QOR_NUMBER(heightRel, atLeast(v, 0)),
      QOR_NUMBER(cornerRadiusRel, within(v, 0, 0.5)),
      QOR_PLAIN(depth),
      QOR_NUMBER(unitStaggerSec, atLeast(v, 0)),
      QOR_NUMBER(unitDurSec, atLeast(v, 0.02)),
      QOR_PLAIN(unitStartSec),
  };
  return writes;
}

#undef QOR_PLAIN
#undef QOR_NUMBER

// Plain fields take any given string; optional ones go through optionalString.
#define QOR_SET(name)                                                            \
  {                                                                              \
    QStringLiteral(#name), [](MotionLayer& l, const std::optional<QString>& s) { \
      if (s) l.name = *s;                                                        \
    }                                                                            \
  }
#define QOR_OPTIONAL(name)                                                                  \
  {                                                                                         \
    QStringLiteral(#name),                                                                  \
        [](MotionLayer& l, const std::optional<QString>& s) { l.name = optionalString(s); } \
  }

const QHash<QString, StringWrite>& stringWrites() {
  static const QHash<QString, StringWrite> writes{
      QOR_SET(colorHex),
      QOR_OPTIONAL(gradientColorHex),
      QOR_OPTIONAL(glowColorHex),
      QOR_OPTIONAL(backgroundHex),
      QOR_OPTIONAL(karaokeColorHex),
      QOR_OPTIONAL(shadowColorHex),
      QOR_OPTIONAL(strokeColorHex),
      QOR_OPTIONAL(chromaKeyHex),
      QOR_OPTIONAL(fontName),
      QOR_SET(fontWeight),
      QOR_OPTIONAL(delivery),
      QOR_SET(alignment),
      QOR_SET(anchor),
      QOR_SET(text),
      QOR_SET(blend),
      QOR_OPTIONAL(unit),
  };
  return writes;
}

#undef QOR_SET
#undef QOR_OPTIONAL

}  // namespace

void setValue(MotionLayer& layer, const QString& field, std::optional<double> number,
              std::optional<QString> string) {
  if (const auto write = numberWrites().constFind(field); write != numberWrites().cend()) {
    if (number) (*write)(layer, *number);
    return;
  }
  if (const auto write = stringWrites().constFind(field); write != stringWrites().cend())
    (*write)(layer, string);
}

void write(QList<MotionLayer>& layers, const QList<int>& path, const QString& field,
           std::optional<double> number, std::optional<QString> string) {
  if (path.isEmpty()) return;
  const int i = path.first();
  if (i < 0 || i >= layers.size()) return;
  if (path.size() == 1) {
    setValue(layers[i], field, number, string);
    return;
  }
  if (!layers[i].children) return;
  write(*layers[i].children, path.mid(1), field, number, string);
}

void apply(MotionSpec& spec, const MotionControl& control) {
  for (const MotionControl::Target& target : control.targets) {
    QList<int> address;
    if (target.path && !target.path->isEmpty()) {
      address = *target.path;
    } else if (!target.layerIndex) {
      if (target.field == QLatin1String("durationSeconds") && control.numberValue)
        spec.durationSeconds = atLeast(*control.numberValue, kShortestSpecDuration);
      else if (target.field == QLatin1String("background") && control.stringValue)
        spec.background = *control.stringValue;
      continue;
    } else {
      address = {*target.layerIndex};
    }
    write(spec.layers, address, target.field, control.numberValue, control.stringValue);
  }
}

}  // namespace MotionControlTargets
