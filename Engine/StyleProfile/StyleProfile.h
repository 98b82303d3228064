#pragma once
// A saved look: the reusable, editable summary of a reference video or
// still (pacing targets, grade numbers, a type style, a music brief, the
// reference's format and a one-line feel) with the measurement it came
// from. derived() turns a measurement into a look by fixed rules; the JSON
// form is the content of one look file (StyleProfileStore).
//
// JSON: keys are the field names at every level; optional fields are left
// out when absent, never written as null; createdAt is ISO 8601 in UTC with
// whole seconds ("2025-03-01T09:30:00Z"). Reading is tolerant at the top
// level (a missing or null key takes its default) and strict inside the
// nested objects (a required key missing, or any key of the wrong type,
// fails the look). A `measured` record that fails to read is dropped and
// the look loads without it; the failure is reported to the caller.
//
// Thread contract: values; every operation is pure (plus the clock and a
// new UUID for the defaults) and runs on any thread.

#include "Engine/MeasureRecords/Measurements.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct StyleProfile {
  struct Pacing {
    double targetShotSeconds = 3;
    double shortestShotSeconds = 1.5;
    double longestShotSeconds = 6;
    double cutsPerMinute = 20;
    bool isMetronomic = false;
    bool operator==(const Pacing&) const = default;
  };
  // Offsets from neutral 0.
  struct Grade {
    double exposure = 0;
    double contrast = 0;
    double saturation = 0;
    double temperature = 0;
    double lift = 0;
    double gamma = 0;
    double gain = 0;
    bool operator==(const Grade&) const = default;
  };
  struct TypeStyle {
    std::optional<QString> styleID;  // a text-style preset id
    std::optional<QString> fontFamily;
    bool uppercase = false;
    double position = 0.82;  // fraction of the frame height from the top
    double coverage = 0;     // share of the reference's frames with text
    std::optional<QString> colorHex;
    std::optional<QString> fontWeight;
    std::optional<double> tracking;
    std::optional<double> fontMatchScore;  // also when too weak to use
    bool operator==(const TypeStyle&) const = default;
  };
  struct MusicStyle {
    std::optional<QString> brief;
    std::optional<double> bpm;
    std::optional<bool> cutOnBeat;
    bool operator==(const MusicStyle&) const = default;
  };

  QString id = newID();
  QString name;
  QString sourceName;
  QDateTime createdAt = wholeSecondNow();
  qint64 version = 1;
  QString feel;
  Pacing pacing;
  Grade grade;
  TypeStyle type;
  MusicStyle music;
  std::optional<QString> format;  // "talkingHead", "montage", "mixed", "scenery"
  std::optional<StyleReference::Measurements> measured;
  std::optional<QString> referencePath;

  bool operator==(const StyleProfile&) const = default;

  // A new UUID in upper-case text form, 36 characters.
  static QString newID();
  // Now, to the nearest whole second, in UTC.
  static QDateTime wholeSecondNow();

  // The look of a measurement; never fails.
  static StyleProfile derived(const StyleReference::Measurements& m, const QString& name);
  // The one-line plain description of a measurement; never empty.
  static QString feelLine(const StyleReference::Measurements& m);
  static std::optional<QString> musicBrief(const StyleReference::Measurements& m);
  static Grade derivedGrade(const StyleReference::Colour& colour);
  static TypeStyle derivedType(const StyleReference::Typography& typography);

  QJsonObject toJson() const;
  // Nothing (and the reason in `failure`) when the look is unreadable. A
  // `measured` that does not read leaves the look without it and its reason
  // in `measuredFailure`.
  static std::optional<StyleProfile> fromJson(const QJsonObject& object, QString* failure = nullptr,
                                              QString* measuredFailure = nullptr);
};
