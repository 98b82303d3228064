#pragma once
// The cutting of a reference: its shots, how each one begins, and the
// pacing they make. Part of the reference measurement (Measurements.h).
//
// JSON: keys are the field names; every field without std::optional is
// required when reading, an optional one may be missing or null and is
// written only when present. A reader answers nothing (and the key path of
// the first fault in `failure`) for a missing key, a value of another type
// or an unknown enumeration text; it never throws. toJson() keeps numbers
// as they are: writeJson() (RecordJson.h) refuses NaN and infinities.
//
// Thread contract: values; every operation is pure and runs on any thread.

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

class JsonReader;

namespace StyleReference {

// How a shot begins. Written as its raw text: "cut", "dissolve", "fade".
enum class Transition { cut, dissolve, fade };
QString rawValue(Transition transition);
// Exactly one of the raw texts (case matters), else nothing.
std::optional<Transition> transitionFromRaw(const QString& text);
size_t qHash(Transition transition, size_t seed = 0);  // by raw text

// One measured shot. Times in seconds on the reference's own timeline.
struct Shot {
  double startSeconds = 0;
  double durationSeconds = 0;
  double ire = 0;         // mean IRE (0…100) of the shot's sampled frames
  double saturation = 0;  // mean saturation (0…100) of the shot's sampled frames
  Transition transition = Transition::cut;
  // Length of the dissolve into the shot, 0.1 s; absent for a cut, a fade
  // and a dissolve into the first shot.
  std::optional<double> transitionSeconds;
  // True when the cut at the shot's start was placed on its exact frame.
  std::optional<bool> frameExact;

  bool operator==(const Shot&) const = default;
  QJsonObject toJson() const;
  static std::optional<Shot> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

// The pacing the shots make over the runtime.
struct Pacing {
  double cutsPerMinute = 0;  // (shot count − 1) per minute of runtime
  double medianShotSeconds = 0;
  double p90ShotSeconds = 0;
  double shortestShotSeconds = 0;
  double longestShotSeconds = 0;
  qint64 shotCount = 0;
  bool isMetronomic = false;                  // shot lengths are regular
  double hardCutRatio = 0;                    // share of boundaries that are hard cuts, 0…1, 5 dp
  qint64 dissolveCount = 0;                   // shots after the first that begin with a dissolve
  qint64 fadeCount = 0;                       // shots after the first that begin with a fade
  std::optional<double> meanDissolveSeconds;  // absent without dissolves

  bool operator==(const Pacing&) const = default;
  QJsonObject toJson() const;
  static std::optional<Pacing> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

}  // namespace StyleReference
