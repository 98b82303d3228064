#include "Engine/Model/ClipEffect.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

#include <QJsonArray>

#include <algorithm>

namespace {

const QStringList& kindRawValues() {
  static const QStringList names{QStringLiteral("grade"),    QStringLiteral("curves"),
                                 QStringLiteral("hueShift"), QStringLiteral("grain"),
                                 QStringLiteral("glow"),     QStringLiteral("halation"),
                                 QStringLiteral("chromaAb"), QStringLiteral("vignette"),
                                 QStringLiteral("blur"),     QStringLiteral("unknown")};
  return names;
}

bool curvesNoOp(const CurveSet& c) {
  return c.master.size() < 2 && c.red.size() < 2 && c.green.size() < 2 && c.blue.size() < 2;
}

bool hueShiftsNoOp(const QList<HueShift>& shifts) {
  return std::all_of(shifts.begin(), shifts.end(),
                     [](const HueShift& s) { return s.isIdentity(); });
}

}  // namespace

const QList<ClipEffect::Kind>& allClipEffectKinds() {
  static const QList<ClipEffect::Kind> kinds = [] {
    QList<ClipEffect::Kind> out;
    for (int i = 0; i < kindRawValues().size(); ++i) out.append(ClipEffect::Kind(i));
    return out;
  }();
  return kinds;
}

QString clipEffectKindRawValue(ClipEffect::Kind kind) { return kindRawValues().at(int(kind)); }

std::optional<ClipEffect::Kind> clipEffectKindFromRawValue(const QString& raw) {
  const qsizetype i = kindRawValues().indexOf(raw);
  if (i < 0) return std::nullopt;
  return ClipEffect::Kind(i);
}

ClipEffect ClipEffect::make(Kind kind) {
  ClipEffect e;
  e.kind = kind;
  return e;
}

bool ClipEffect::isNoOp() const {
  // Written so that a NaN amount counts as "not above 0".
  if (!enabled || !(amount > 0)) return true;
  switch (kind) {
    case Kind::grade:
      return !grade || grade->isNeutral();
    case Kind::curves:
      return !curves || curvesNoOp(*curves);
    case Kind::hueShift:
      return !hueShifts || hueShiftsNoOp(*hueShifts);
    case Kind::grain:
      return !grain || !(grain->amount > 0);
    case Kind::glow:
    case Kind::halation:
      return !glow || !(glow->strength > 0);
    case Kind::chromaAb:
      return !chromaAb || !(chromaAb->strength > 0);
    case Kind::vignette:
      return !vignette || !(vignette->amount > 0);
    case Kind::blur:
      return !blurRadius || !(*blurRadius > 0);
    case Kind::unknown:
      return true;
  }
  return true;
}

QJsonObject ClipEffect::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), uuidText(id));
  o.insert(QStringLiteral("kind"), clipEffectKindRawValue(kind));
  o.insert(QStringLiteral("enabled"), enabled);
  o.insert(QStringLiteral("amount"), amount);
  if (mask) o.insert(QStringLiteral("mask"), mask->toJson());
  if (grade) o.insert(QStringLiteral("grade"), grade->toJson());
  if (curves) o.insert(QStringLiteral("curves"), curves->toJson());
  if (hueShifts) o.insert(QStringLiteral("hueShifts"), recordsToJson(*hueShifts));
  if (grain) o.insert(QStringLiteral("grain"), grain->toJson());
  if (glow) o.insert(QStringLiteral("glow"), glow->toJson());
  if (vignette) o.insert(QStringLiteral("vignette"), vignette->toJson());
  if (chromaAb) o.insert(QStringLiteral("chromaAb"), chromaAb->toJson());
  if (blurRadius) o.insert(QStringLiteral("blurRadius"), *blurRadius);
  return o;
}

ClipEffect ClipEffect::fromJson(const JsonReader& r) {
  ClipEffect e = blankRecord<ClipEffect>();
  e.id = uuidOrFresh(r, QStringLiteral("id"));
  e.kind = clipEffectKindFromRawValue(r.stringOr(QStringLiteral("kind"), QString()))
               .value_or(Kind::unknown);
  e.enabled = r.boolOr(QStringLiteral("enabled"), true);
  e.amount = r.doubleOr(QStringLiteral("amount"), 100);
  if (const auto m = r.optionalObject(QStringLiteral("mask"))) e.mask = EffectMask::fromJson(*m);
  if (const auto g = r.optionalObject(QStringLiteral("grade")))
    e.grade = GradeSettings::fromJson(*g);
  if (const auto c = r.optionalObject(QStringLiteral("curves"))) e.curves = CurveSet::fromJson(*c);
  const QString hueShiftsKey = QStringLiteral("hueShifts");
  if (r.has(hueShiftsKey))
    e.hueShifts = r.objectListOr<HueShift>(hueShiftsKey, &HueShift::fromJson);
  if (const auto g = r.optionalObject(QStringLiteral("grain")))
    e.grain = GrainSettings::fromJson(*g);
  if (const auto g = r.optionalObject(QStringLiteral("glow"))) e.glow = GlowSettings::fromJson(*g);
  if (const auto v = r.optionalObject(QStringLiteral("vignette")))
    e.vignette = VignetteSettings::fromJson(*v);
  if (const auto c = r.optionalObject(QStringLiteral("chromaAb")))
    e.chromaAb = ChromaAbSettings::fromJson(*c);
  e.blurRadius = r.optionalDouble(QStringLiteral("blurRadius"));
  return e;
}
