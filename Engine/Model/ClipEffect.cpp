#include "Engine/Model/ClipEffect.h"

#include "Engine/Model/RecordFields.h"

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

namespace {

// In the reader's order.
const JsonFields<ClipEffect>& effectFields() {
  using namespace RecordFields;
  using E = ClipEffect;
  static const JsonFields<E> fields{
      idOrFresh<&E::id>("id"),
      // A kind the reader does not know reads as "unknown".
      {"kind",
       [](E& e, const JsonReader& r, const QString& k) {
         e.kind = clipEffectKindFromRawValue(r.stringOr(k, QString())).value_or(E::Kind::unknown);
       },
       [](const E& e, QJsonObject& o, const QString& k) {
         o.insert(k, clipEffectKindRawValue(e.kind));
       },
       [](const E& e, JsonTextWriter& w, JsonKey k) {
         w.key(k);
         w.value(clipEffectKindRawValue(e.kind));
       }},
      valueOr<&E::enabled>("enabled"),
      valueOr<&E::amount>("amount"),
      optionalRecord<&E::mask>("mask"),
      optionalRecord<&E::grade>("grade"),
      optionalRecord<&E::curves>("curves"),
      optionalRecords<&E::hueShifts>("hueShifts"),
      optionalRecord<&E::grain>("grain"),
      optionalRecord<&E::glow>("glow"),
      optionalRecord<&E::vignette>("vignette"),
      optionalRecord<&E::chromaAb>("chromaAb"),
      optional<&E::blurRadius>("blurRadius"),
  };
  return fields;
}

}  // namespace

QJsonObject ClipEffect::toJson() const { return effectFields().toJson(*this); }

void ClipEffect::writeJson(JsonTextWriter& writer) const { effectFields().write(*this, writer); }

ClipEffect ClipEffect::fromJson(const JsonReader& r) {
  ClipEffect e = blankRecord<ClipEffect>();
  effectFields().read(e, r);
  return e;
}
