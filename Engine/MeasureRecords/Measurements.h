#pragma once
// The measurement of a reference video or still: one tree of plain values
// saying how it is cut, graded, lettered, framed, moved, scored and spoken.
// The reference tools hand it to the agent (Measure::asDictionary), saved
// looks embed it, and it takes part in their equality.
//
// Engine/MeasureRecords holds these records with the colour and texture
// reads they embed, and includes nothing of Engine/ but Engine/Model/
// (scripts/check-source.sh holds it to that): the measures that fill them
// (StyleReference, Measure) and the grade that reads them (Color) include
// this folder, never each other through it.
//
// Conventions of every record here: times in seconds on the reference's
// timeline (0 at its first frame); shares and ratios 0…1; IRE and
// saturation 0…100 as Measure::FrameMeasurement gives them; "#RRGGBB"
// colours; positions as fractions of the frame, 0 at the top. Producers cut
// values to the places noted per field, halves away from zero
// (Decimals::round), and keep every number finite.
//
// JSON (the same at every level): keys are the field names; a required
// field is always written, an optional one only when present (never as
// null; a present empty list as []); enumerations as their raw texts.
// Reading is strict: a missing required key, a null or a value of another
// type, or an unknown enumeration text fails the record and every record
// that embeds it; an optional key missing or null reads as absent; unknown
// keys are dropped. No reader throws and no reader keeps a half record:
// it answers the record or nothing. Equality is field by field with exact
// numbers.
//
// Thread contract: values; every operation is pure and runs on any thread.

#include "Engine/MeasureRecords/Colour.h"
#include "Engine/MeasureRecords/Motion.h"
#include "Engine/MeasureRecords/Music.h"
#include "Engine/MeasureRecords/Shot.h"
#include "Engine/MeasureRecords/ShotMap.h"
#include "Engine/MeasureRecords/Speech.h"
#include "Engine/MeasureRecords/Typography.h"
#include "Platform/QorError.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class JsonReader;

namespace StyleReference {

struct Measurements {
  QString sourceName;          // file name with extension
  double durationSeconds = 0;  // 0 for a still
  bool isStill = false;
  std::optional<Pacing> pacing;  // absent for a still and when no shot was found
  Colour colour;
  Typography typography;
  Music music;
  QList<Shot> shots;               // in time order; empty for a still
  std::optional<Motion> motion;    // absent under three frames or without a two-frame shot
  std::optional<Framing> framing;  // absent for a still
  std::optional<Format> format;    // absent whenever framing is
  std::optional<SoundDesign> sound;
  std::optional<Speech> speech;         // when a transcript was used
  std::optional<ShotMap> shotMap;       // the understanding pass's, when attached
  std::optional<QString> samplingNote;  // when the frame cap lowered the sampling rate

  bool operator==(const Measurements&) const = default;
  QJsonObject toJson() const;
  static std::optional<Measurements> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

// The failure of measuring a reference: a file that reads neither as
// video nor as an image, or a measure this machine cannot take. A QorError
// of kind readFailed whose reason is the whole message, so it reads the same
// wherever a general error is caught.
struct ReferenceError : QorError {
  // `why`, when set, is the whole message; else "Couldn't read <file> as
  // video or an image."
  explicit ReferenceError(QString file, const QString& why = {});
  QString name;  // the file's name
  QString message() const { return reason; }
};

}  // namespace StyleReference
