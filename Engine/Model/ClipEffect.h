#pragma once
// One entry of a video clip's ordered effect stack. Every entry has every
// settings slot; only the slot of its own kind is used (`glow` serves both
// glow and halation), the others are kept and written back unchanged.

#include "Engine/Model/EffectMask.h"
#include "Engine/Model/EffectSettings.h"
#include "Engine/Model/GradeSettings.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonTextWriter;

struct ClipEffect {
  // Stored as the case name. `unknown` stands for a kind this version does
  // not know; its text is not kept, and it never changes the picture.
  enum class Kind {
    grade,
    curves,
    hueShift,
    grain,
    glow,
    halation,
    chromaAb,
    vignette,
    blur,
    unknown
  };

  QUuid id = QUuid::createUuid();
  Kind kind = Kind::unknown;
  bool enabled = true;
  double amount = 100;             // mix over the input, percent
  std::optional<EffectMask> mask;  // absent: the whole frame
  std::optional<GradeSettings> grade;
  std::optional<CurveSet> curves;
  std::optional<QList<HueShift>> hueShifts;
  std::optional<GrainSettings> grain;
  std::optional<GlowSettings> glow;
  std::optional<VignetteSettings> vignette;
  std::optional<ChromaAbSettings> chromaAb;
  std::optional<double> blurRadius;  // pixels

  // A new entry of `kind`: fresh id, enabled, amount 100, no mask and no
  // settings (the maker fills the kind's slot).
  static ClipEffect make(Kind kind);

  // True when the entry leaves the picture unchanged: switched off, amount
  // at most 0, or the kind's settings absent or neutral. The mask plays no
  // part; comparisons are exact.
  bool isNoOp() const;

  bool operator==(const ClipEffect&) const = default;

  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  // An unrecognised or missing kind reads as `unknown`; wrong value types,
  // a bad "id" or a bad mask "subjectMode" fail.
  static ClipEffect fromJson(const JsonReader& reader);
};

// All ten kinds in declaration order, `unknown` included.
const QList<ClipEffect::Kind>& allClipEffectKinds();
QString clipEffectKindRawValue(ClipEffect::Kind kind);
// Exact, case-sensitive match of the ten raw values; anything else nullopt.
std::optional<ClipEffect::Kind> clipEffectKindFromRawValue(const QString& raw);
