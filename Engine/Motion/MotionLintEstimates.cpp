#include "Engine/Motion/MotionLintEstimates.h"

#include "Engine/Motion/MotionCounter.h"
#include "Engine/Motion/MotionEasing.h"
#include "Engine/Motion/MotionLayerEvaluation.h"
#include "Engine/Motion/MotionMeter.h"
#include "Engine/Motion/MotionRamps.h"
#include "Engine/Motion/MotionTextCount.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace MotionLint {

namespace {

using Kind = MotionLayer::Kind;
using Property = MotionAnimation::Property;

constexpr double kNothing = 0.05;         // a visibility value at or below this shows nothing
constexpr double kSmallScale = 0.9;       // a scale entrance starts at or below this…
constexpr double kEarlySettle = 0.5;      // …or settles down from larger before this second
constexpr double kBlurOut = 8;            // an exit blurs by more than this
constexpr double kLateShare = 0.6;        // an exit move starts past this share of the scope
constexpr double kFarMove = 0.2;          // …and moves further than this (frame fractions)
constexpr double kCharacterWidth = 0.55;  // of the type size, before tracking
constexpr double kLineHeight = 1.2;       // of the type size, before line spacing
constexpr double kDefaultUnitArrival = 0.45;
constexpr double kDeliveryArrival = 0.45;
constexpr double kSmallText = 0.035;  // text sizes below this are labels, not type

double chainAt(const MotionLayer& layer, Property property, double base, double t) {
  return MotionRamps::chain(layer.animations, property, base, t);
}

// Depth first, parents before children, without copying layers.
void forEachLayer(const MotionLayer& layer, const std::function<void(const MotionLayer&)>& visit) {
  visit(layer);
  if (!layer.children) return;
  for (const MotionLayer& child : *layer.children) forEachLayer(child, visit);
}

void forEachLayer(const MotionSpec& spec, const std::function<void(const MotionLayer&)>& visit) {
  for (const MotionLayer& layer : spec.layers) forEachLayer(layer, visit);
}

bool hasWebLayer(const MotionSpec& spec) {
  bool found = false;
  forEachLayer(spec, [&found](const MotionLayer& l) { found = found || l.kind == Kind::web; });
  return found;
}

bool isShape(const MotionLayer& layer) {
  return layer.kind == Kind::rect || layer.kind == Kind::circle;
}

// Unscaled size in pixels of a text, shape, web, image or video layer.
std::optional<QSizeF> contentSize(const MotionLayer& layer, double t, double W, double H) {
  switch (layer.kind) {
    case Kind::text: {
      QString text = MotionCounter::counterText(layer, t).value_or(layer.text.value_or(QString()));
      if (text.isEmpty()) return std::nullopt;
      const double p = layer.sizeRel * H;
      const double natural =
          (layer.tracking + kCharacterWidth) * MotionTextCount::characters(text) * p;
      const double wrap = std::clamp(layer.maxWidthRel, 0.15, 1.0) * W;
      const double q = natural / wrap;
      const double lines = q > 1 ? std::ceil(q) : 1;
      const double newlines = double(text.count(QLatin1Char('\n')));
      return QSizeF(std::min(wrap, natural),
                    p * (lines + newlines) * kLineHeight * std::max(layer.lineSpacingRel, 0.6));
    }
    case Kind::rect:
    case Kind::circle: {
      const double wr = layer.widthRel.value_or(layer.sizeRel);
      const double hr = layer.heightRel.value_or(layer.sizeRel);
      const double cw = std::max(chainAt(layer, Property::width, 1.0, t), 0.0);
      const double ch = std::max(chainAt(layer, Property::height, 1.0, t), 0.0);
      // A shape sized by sizeRel alone is square in pixels.
      return QSizeF(cw * W * wr, ch * hr * (layer.heightRel ? H : W));
    }
    case Kind::web:
      return QSizeF(layer.sizeRel * W, layer.sizeRel * H);
    case Kind::image:
    case Kind::video:
      return QSizeF(layer.sizeRel * W, layer.sizeRel * W * 9 / 16);
    case Kind::path:
    case Kind::group:
      return std::nullopt;
  }
  return std::nullopt;
}

// A path's box: its points' extent, at least a pixel each way; position,
// scale and anchor do not apply.
std::optional<QRectF> pathBounds(const MotionLayer& layer, double W, double H) {
  if (!layer.points) return std::nullopt;
  std::vector<double> xs, ys;
  for (const QList<double>& point : *layer.points) {
    if (point.size() >= 1) xs.push_back(point[0]);
    if (point.size() >= 2) ys.push_back(point[1]);
  }
  if (xs.empty() || ys.empty()) return std::nullopt;
  const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
  const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
  return QRectF(*minX * W, *minY * H, std::max((*maxX - *minX) * W, 1.0),
                std::max((*maxY - *minY) * H, 1.0));
}

}  // namespace

bool isVisibilityProperty(Property property) {
  switch (property) {
    case Property::opacity:
    case Property::scale:
    case Property::reveal:
    case Property::width:
    case Property::height:
    case Property::trim:
      return true;
    default:
      return false;
  }
}

const QStringList& softwareVocabulary() {
  static const QStringList words = {
      "button",      "pill button", "editor",     "panel",        "toolbar",      "sidebar",
      "nav",         "navbar",      "nav bar",    "menu",         "cursor",       "browser",
      "website",     "web page",    "webpage",    "landing page", "hero section", "dashboard",
      "mockup",      "mock-up",     "ui",         "interface",    "chat bubble",  "notification",
      "spreadsheet", "code editor", "terminal",   "artboard",     "avatar",       "checkbox",
      "toggle",      "modal",       "dialog",     "dropdown",     "input field",  "text field",
      "search bar",  "tab bar",     "app chrome", "chrome",
  };
  return words;
}

bool isEntrance(const MotionAnimation& ramp) {
  const double f = ramp.from, t = ramp.to;
  switch (ramp.property) {
    case Property::opacity:
    case Property::reveal:
    case Property::width:
    case Property::height:
    case Property::trim:
      return t > f && f <= kNothing;
    case Property::scale:
      return (t > f && f <= kSmallScale) || (t < f && t > kNothing && ramp.startSec < kEarlySettle);
    case Property::blur:
      return f > t;
    default:
      return false;
  }
}

bool isExit(const MotionAnimation& ramp, double duration) {
  if (ramp.loop) return false;
  const double f = ramp.from, t = ramp.to;
  if (isVisibilityProperty(ramp.property)) return f > t && t <= kNothing;
  switch (ramp.property) {
    case Property::blur:
      return t > f + kBlurOut;
    case Property::x:
    case Property::y:
      return ramp.startSec >= kLateShare * duration && std::abs(t - f) > kFarMove;
    default:
      return false;
  }
}

double springResidual(const MotionAnimation& ramp) {
  double worst = 0;
  for (int i = 0; i <= 20; ++i) {
    const double x = 0.9 + i * 0.005;
    worst = std::max(
        worst, std::abs(1 - MotionEasing::spring(x, ramp.springDamping, ramp.springStiffness)));
  }
  return worst;
}

std::optional<QRectF> estimatedBounds(const MotionLayer& layer, double t, const QSizeF& canvas) {
  const double W = canvas.width(), H = canvas.height();
  if (layer.kind == Kind::path) return pathBounds(layer, W, H);
  const std::optional<QSizeF> size = contentSize(layer, t, W, H);
  if (!size) return std::nullopt;
  const double s = std::max(chainAt(layer, Property::scale, layer.scale, t), 0.0);
  const double sx = std::max(chainAt(layer, Property::scaleX, layer.scaleX, t), 0.0);
  const double sy = std::max(chainAt(layer, Property::scaleY, layer.scaleY, t), 0.0);
  const double width = s * sx * size->width();
  const double height = s * sy * size->height();
  const double px = chainAt(layer, Property::x, layer.x, t) * W;
  const double py = chainAt(layer, Property::y, layer.y, t) * H;
  const double x = layer.anchor == QLatin1String("left")    ? px
                   : layer.anchor == QLatin1String("right") ? px - width
                                                            : px - width / 2;
  const double y = layer.anchor == QLatin1String("top")      ? py
                   : layer.anchor == QLatin1String("bottom") ? py - height
                                                             : py - height / 2;
  return QRectF(x, y, width, height);
}

double restTime(const MotionLayer& layer, double duration) {
  double arrived = 0;
  bool anyEntrance = false;
  double leaving = duration;
  bool anyExit = false;
  for (const MotionAnimation& ramp : layer.animations) {
    if (isEntrance(ramp)) {
      arrived = anyEntrance ? std::max(arrived, ramp.endSec) : ramp.endSec;
      anyEntrance = true;
    }
    if (isExit(ramp, duration)) {
      leaving = anyExit ? std::min(leaving, ramp.startSec) : ramp.startSec;
      anyExit = true;
    }
  }
  const double rest = (std::max(leaving, arrived) + arrived) / 2;
  return std::clamp(rest, 0.0, std::max(duration, 0.0));
}

std::optional<double> firstEntranceStart(const MotionLayer& layer) {
  std::optional<double> first;
  for (const MotionAnimation& ramp : layer.animations)
    if (isEntrance(ramp)) first = first ? std::min(*first, ramp.startSec) : ramp.startSec;
  if (first) return first;
  if (layer.unit) return MotionLayerEvaluation::unitStart(layer, 0);
  if (layer.delivery) return layer.deliveryStartSec;
  if (layer.letterStaggerSec > 0) return layer.letterStartSec;
  return std::nullopt;
}

std::optional<double> arrivalEnd(const MotionLayer& layer, double duration) {
  std::optional<double> latest;
  const auto candidate = [&](double t) {
    t = std::min(t, duration);
    latest = latest ? std::max(*latest, t) : t;
  };
  for (const MotionAnimation& ramp : layer.animations)
    if (isEntrance(ramp)) candidate(ramp.endSec);
  if (layer.unit) {
    const int last = std::max(MotionMeter::unitCount(layer) - 1, 0);
    candidate(MotionLayerEvaluation::unitStart(layer, last) +
              (layer.unitDurSec ? std::max(*layer.unitDurSec, 0.02) : kDefaultUnitArrival));
  }
  if (layer.delivery) candidate(layer.deliveryStartSec + kDeliveryArrival);
  if (layer.letterStaggerSec > 0)
    candidate(layer.letterStaggerSec * MotionTextCount::characters(layer.text.value_or(QString())) +
              layer.letterStartSec + layer.letterDurSec);
  if (layer.countTo && (!layer.countFrom || *layer.countFrom != *layer.countTo))
    candidate(layer.countEndSec);
  if (layer.children) {
    const double childDuration = layer.childDurationSec.value_or(duration);
    for (const MotionLayer& child : *layer.children)
      if (const std::optional<double> end = arrivalEnd(child, childDuration))
        candidate(*end + layer.childTimeOffsetSec);
  }
  return latest;
}

QStringList softwareWords(const QString& description) {
  // One compiled set per thread: matching never shares a pattern object.
  thread_local const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> out;
    for (const QString& word : softwareVocabulary())
      out.emplace_back(
          QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("s?\\b"),
          QRegularExpression::UseUnicodePropertiesOption);
    return out;
  }();
  const QString text = description.toLower();
  QStringList found;
  for (size_t i = 0; i < patterns.size(); ++i)
    if (patterns[i].match(text).hasMatch()) found.append(softwareVocabulary().at(qsizetype(i)));
  return found;
}

bool drawsUIWithPrimitives(const MotionSpec& spec) {
  if (hasWebLayer(spec)) return false;
  bool found = false;
  forEachLayer(
      spec, [&found](const MotionLayer& l) { found = found || (isShape(l) && !l.isMaskSource); });
  return found;
}

bool looksLikeUIInRects(const MotionSpec& spec) {
  if (hasWebLayer(spec)) return false;
  int rects = 0, labels = 0;
  forEachLayer(spec, [&](const MotionLayer& l) {
    if (l.kind == Kind::rect && !l.isMaskSource) ++rects;
    if (l.kind == Kind::text && l.sizeRel < kSmallText) ++labels;
  });
  return rects > 3 && labels > 1;
}

}  // namespace MotionLint
