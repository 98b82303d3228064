#include "Engine/Effects/ClipEffectInput.h"

#include "Engine/Effects/ClipEffectRenderer.h"
#include "Engine/Effects/GradeInput.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace ClipEffectInput {
namespace {

// JSON numbers and booleans (true is 1); text is never a number.
std::optional<double> number(const QJsonObject& input, const char* key) {
  const QJsonValue v = input.value(QLatin1String(key));
  if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
  if (v.isDouble() && !std::isnan(v.toDouble())) return v.toDouble();
  return std::nullopt;
}

void clamped(const QJsonObject& input, const char* key, double low, double high, double& field) {
  if (const auto v = number(input, key)) field = std::clamp(*v, low, high);
}

std::optional<bool> boolean(const QJsonObject& input, const char* key) {
  const QJsonValue v = input.value(QLatin1String(key));
  return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<QString> text(const QJsonObject& input, const char* key) {
  const QJsonValue v = input.value(QLatin1String(key));
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// An array whose every element is an object; anything else is absent.
std::optional<QList<QJsonObject>> objects(const QJsonValue& v) {
  if (!v.isArray()) return std::nullopt;
  QList<QJsonObject> out;
  for (const QJsonValue& element : v.toArray()) {
    if (!element.isObject()) return std::nullopt;
    out.append(element.toObject());
  }
  return out;
}

// The usable points of a point list, each limited to 0...1, sorted by x
// (equal x in the given order).
std::optional<QList<CurvePoint>> points(const QJsonValue& v) {
  const auto elements = objects(v);
  if (!elements) return std::nullopt;
  QList<CurvePoint> out;
  for (const QJsonObject& e : *elements) {
    const auto x = number(e, "x");
    const auto y = number(e, "y");
    if (x && y) out.append({std::clamp(*x, 0.0, 1.0), std::clamp(*y, 0.0, 1.0)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  return out;
}

HueShift shiftFrom(const QJsonObject& e) {
  HueShift s;
  if (const auto h = number(e, "centerHue")) {
    s.centerHue = std::fmod(*h, 360.0);
    if (s.centerHue < 0) s.centerHue += 360;
  }
  clamped(e, "range", 1, 180, s.range);
  clamped(e, "hueDelta", -360, 360, s.hueDelta);
  clamped(e, "satScale", 0, 3, s.satScale);
  clamped(e, "lumScale", 0, 3, s.lumScale);
  return s;
}

void applyKindKeys(const QJsonObject& input, ClipEffect& e) {
  using Kind = ClipEffect::Kind;
  switch (e.kind) {
    case Kind::grade: {
      GradeSettings g = e.grade.value_or(GradeSettings{});
      GradeInput::apply(input, g);
      e.grade = g;
      return;
    }
    case Kind::curves: {
      const QJsonValue v = input.value(QLatin1String("curves"));
      if (!v.isObject()) return;
      const QJsonObject lists = v.toObject();
      CurveSet c = e.curves.value_or(CurveSet{});
      const std::pair<const char*, QList<CurvePoint> CurveSet::*> channels[] = {
          {"master", &CurveSet::master},
          {"red", &CurveSet::red},
          {"green", &CurveSet::green},
          {"blue", &CurveSet::blue}};
      for (const auto& [key, list] : channels)
        if (const auto p = points(lists.value(QLatin1String(key)))) c.*list = *p;
      e.curves = c;
      return;
    }
    case Kind::hueShift: {
      const auto elements = objects(input.value(QLatin1String("shifts")));
      if (!elements) return;
      QList<HueShift> shifts;
      for (const QJsonObject& element : *elements) shifts.append(shiftFrom(element));
      e.hueShifts = shifts;
      return;
    }
    case Kind::grain: {
      GrainSettings g = e.grain.value_or(GrainSettings{});
      clamped(input, "grainAmount", 0, 100, g.amount);
      clamped(input, "grainSize", 0.25, 6, g.size);
      clamped(input, "shadowBias", 0, 100, g.shadowBias);
      e.grain = g;
      return;
    }
    case Kind::glow:
    case Kind::halation: {
      GlowSettings g = e.glow.value_or(GlowSettings{});
      clamped(input, "threshold", 0, 99, g.threshold);
      clamped(input, "radius", 1, 200, g.radius);
      clamped(input, "strength", 0, 100, g.strength);
      if (const auto tint = text(input, "tintHex"))
        g.tintHex = tint->isEmpty() ? std::nullopt : std::optional<QString>(*tint);
      e.glow = g;
      return;
    }
    case Kind::chromaAb: {
      ChromaAbSettings c = e.chromaAb.value_or(ChromaAbSettings{});
      clamped(input, "chromaStrength", 0, 40, c.strength);
      if (const auto corner = boolean(input, "cornerOnly")) c.cornerOnly = *corner;
      e.chromaAb = c;
      return;
    }
    case Kind::vignette: {
      VignetteSettings v = e.vignette.value_or(VignetteSettings{});
      clamped(input, "vignetteAmount", 0, 100, v.amount);
      clamped(input, "vignetteRadius", 1, 100, v.radius);
      clamped(input, "softness", 0, 100, v.softness);
      e.vignette = v;
      return;
    }
    case Kind::blur:
      if (const auto r = number(input, "blurRadius")) e.blurRadius = std::clamp(*r, 0.0, 200.0);
      return;
    case Kind::unknown:
      return;
  }
}

void applyColorKey(const QJsonObject& input, EffectMask& m) {
  if (const auto hex = text(input, "keyHex"))
    if (const auto c = ClipEffectRenderer::rgb(*hex)) {
      const auto [r, g, b] = *c;
      const double v = std::max({r, g, b});
      const double chroma = v - std::min({r, g, b});
      if (chroma > 0.0001) {
        double h;
        if (r == v)
          h = 60 * std::fmod((g - b) / chroma, 6.0);
        else if (g == v)
          h = 60 * ((b - r) / chroma + 2);
        else
          h = 60 * ((r - g) / chroma + 4);
        m.hue = h < 0 ? h + 360 : h;
        m.satMin = std::max(std::min(chroma / v * 0.4, 0.5), 0.08);
      }
    }
  if (const auto h = number(input, "keyHue")) m.hue = std::fmod(*h, 360.0) + (*h < 0 ? 360 : 0);
  clamped(input, "keyRange", 3, 180, m.hueRange);
  clamped(input, "keySatMin", 0, 1, m.satMin);
  clamped(input, "keySatMax", 0, 1, m.satMax);
  clamped(input, "keyLumaMin", 0, 1, m.lumaMin);
  clamped(input, "keyLumaMax", 0, 1, m.lumaMax);
  clamped(input, "keySoftness", 0, 1, m.softness);
}

// Placement, feather, inversion and colour key: the keys read with or
// without "maskKind".
void applyMaskKeys(const QJsonObject& input, EffectMask& m) {
  clamped(input, "maskX", 0, 1, m.x);
  clamped(input, "maskY", 0, 1, m.y);
  clamped(input, "maskWidth", 0.01, 2, m.width);
  clamped(input, "maskHeight", 0.01, 2, m.height);
  clamped(input, "maskFeather", 0, 1, m.feather);
  if (const auto inverted = boolean(input, "maskInverted")) m.inverted = *inverted;
  applyColorKey(input, m);
}

std::optional<EffectMask::Kind> maskKind(const QString& name) {
  if (name == QLatin1String("shape")) return EffectMask::Kind::shape;
  if (name == QLatin1String("subject")) return EffectMask::Kind::subject;
  if (name == QLatin1String("colorRange")) return EffectMask::Kind::colorRange;
  return std::nullopt;
}

void applyMask(const QJsonObject& input, ClipEffect& e, const SubjectModeReader& subjectMode) {
  const auto kindName = text(input, "maskKind");
  if (!kindName) {
    if (e.mask) applyMaskKeys(input, *e.mask);
    return;
  }
  if (kindName->isEmpty()) {
    e.mask.reset();
    return;
  }
  const auto kind = maskKind(*kindName);
  if (!kind) return;
  const bool fresh = !e.mask;
  EffectMask m = e.mask.value_or(EffectMask{});
  m.kind = *kind;
  if (const auto shape = text(input, "maskShape")) {
    if (*shape == QLatin1String("ellipse")) m.shape = EffectMask::Shape::ellipse;
    if (*shape == QLatin1String("rect")) m.shape = EffectMask::Shape::rect;
  }
  applyMaskKeys(input, m);
  if (const auto index = number(input, "subjectIndex"); index && std::abs(*index) < 9e18)
    m.subjectIndex = qint64(std::trunc(*index));
  // The mode is stored as read, absent or not.
  m.subjectMode = subjectMode ? subjectMode(input.value(QLatin1String("subjectMode")))
                              : std::optional<SubjectMaskMode>();
  if (fresh && !input.contains(QLatin1String("maskFeather"))) {
    if (m.kind == EffectMask::Kind::colorRange) m.feather = 0.08;
    if (m.kind == EffectMask::Kind::subject) m.feather = 0.06;
  }
  e.mask = m;
}

}  // namespace

ClipEffect buildEffect(ClipEffect::Kind kind, const QJsonObject& input,
                       const SubjectModeReader& subjectMode) {
  ClipEffect e = ClipEffect::make(kind);
  applyEffectInput(input, e, subjectMode);
  return e;
}

void applyEffectInput(const QJsonObject& input, ClipEffect& effect,
                      const SubjectModeReader& subjectMode) {
  if (const auto amount = number(input, "amount")) effect.amount = std::clamp(*amount, 0.0, 100.0);
  applyKindKeys(input, effect);
  applyMask(input, effect, subjectMode);
}

std::optional<QString> complaint(const ClipEffect& e) {
  switch (e.kind) {
    case ClipEffect::Kind::blur:
      if (!(e.blurRadius && *e.blurRadius > 0))
        return QStringLiteral("blur needs blurRadius above 0");
      break;
    case ClipEffect::Kind::hueShift: {
      const bool changes =
          e.hueShifts &&
          std::any_of(e.hueShifts->begin(), e.hueShifts->end(), [](const HueShift& s) {
            return s.hueDelta != 0 || s.satScale != 1 || s.lumScale != 1;
          });
      if (!changes)
        return QStringLiteral(
            "hueShift needs shifts:[{centerHue, range, hueDelta|satScale|lumScale}] that "
            "actually change something");
      break;
    }
    case ClipEffect::Kind::curves: {
      const bool enough = e.curves && (e.curves->master.size() >= 2 || e.curves->red.size() >= 2 ||
                                       e.curves->green.size() >= 2 || e.curves->blue.size() >= 2);
      if (!enough)
        return QStringLiteral(
            "curves needs at least two points on a channel \u2014 pass "
            "curves:{master:[{x,y},...]}");
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace ClipEffectInput
