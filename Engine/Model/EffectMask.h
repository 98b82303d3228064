#pragma once
// Where a clip effect applies: a shape (centred ellipse or rectangle, only
// the ellipse rotating), a subject matte, or a hue/saturation/luma range.
// Every field is kept whatever the kind and written back unchanged; each
// kind reads only its own fields plus `feather` and `inverted`.

#include "Engine/Model/SubjectMaskMode.h"

#include <QJsonObject>

#include <optional>

class JsonReader;

struct EffectMask {
  enum class Kind { shape, subject, colorRange };
  enum class Shape { ellipse, rect };

  Kind kind = Kind::shape;
  Shape shape = Shape::ellipse;
  double x = 0.5;  // centre, fraction of the frame width
  double y = 0.5;  // centre, fraction of the frame height, 0 at the top
  double width = 0.4;
  double height = 0.4;
  double rotationDeg = 0;
  double feather = 0.25;  // edge softness 0...1, every kind
  bool inverted = false;
  std::optional<qint64> subjectIndex;  // one detected subject; absent = all
  std::optional<SubjectMaskMode> subjectMode;
  double hue = 200;      // centre hue, degrees
  double hueRange = 25;  // half-width, degrees
  double satMin = 0.15;
  double satMax = 1;
  double lumaMin = 0;
  double lumaMax = 1;
  double softness = 0.3;  // feather of the three colour windows

  // `subjectMode`, or the person matte when unset.
  SubjectMaskMode resolvedSubjectMode() const {
    return subjectMode.value_or(SubjectMaskMode::person());
  }

  bool operator==(const EffectMask&) const = default;

  QJsonObject toJson() const;
  // An unknown kind text reads as `shape`, an unknown shape as `ellipse`;
  // a "subjectMode" that is no valid matte mode fails.
  static EffectMask fromJson(const JsonReader& reader);
};
