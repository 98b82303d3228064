#pragma once
// The records of a motion trace: the trace of one shot, its element tracks
// with their keys and entrances, and the camera keys; their JSON forms; and
// the plain-language summary lines written from a finished trace.
//
// Times are seconds from the start of the traced range (`from`), rounded to
// three decimals; positions and sizes are fractions of the frame's width
// (x, widths) and height (y, heights). Element keys and settled boxes are in
// the view of the range's last frame with the camera's zoom and pan taken
// out; the camera keys carry that zoom and pan.
//
// JSON: objects whose keys are the field names. Writers write every field
// and leave the optional ones ("cameraLostAt", "unreliableBecause",
// "leaves", "entrance") out when absent, never null. Readers are strict:
// every other field is required with its type (a missing or ill-typed one
// throws JsonDecodeError with its key path and fails the whole record);
// the optional ones may be missing or null; unknown keys are ignored.
//
// Text fields (summary lines, kinds, motion and easing names) are plain
// data: whoever writes them into a document or markup escapes them there.
//
// Thread contract: values and pure functions; any thread.

#include "Platform/Json.h"
#include "QorPixels/Records.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ReferenceMotionTrace {

// One key of an element's path.
struct Key {
  double t = 0;
  double x = 0;  // top-left corner
  double y = 0;
  double w = 0;
  double h = 0;
  double a = 0;  // visibility relative to the settled visibility, 0…1, 2 decimals
  bool operator==(const Key&) const = default;
};

// How an element arrived.
struct Entrance {
  double start = 0;     // its first key's time
  double duration = 0;  // until the entrance settled, at least 1/30 before rounding
  // "slide-from-left", "slide-from-right", "rise", "drop", "pop", "grow",
  // "shrink" or "fade"
  QString motion;
  QString easing;        // "linear", "ease-out", "ease-in", "ease-in-out" or "overshoot"
  double travelRel = 0;  // first key's centre to the settled box's, frame fractions
  double overshoot = 0;  // how far progress went past its end, 0 when it did not
  bool operator==(const Entrance&) const = default;
};

// One followed element.
struct Track {
  qint64 id = 0;  // position in Trace::tracks
  QString kind;   // "text-like", "line", "dot" or "block"
  double appears = 0;
  // Its last key's time when it vanished before the end of the range;
  // absent when it stayed or merged into other ink.
  std::optional<double> leaves;
  QList<Key> keys;
  // Absent when it continues ink already on screen or shows no entrance.
  std::optional<Entrance> entrance;
  QorPixels::Box settled;  // its resting box
  bool operator==(const Track&) const = default;
};

// The camera at one time, relative to the start of the range.
struct CameraKey {
  double t = 0;
  double scale = 1;  // the mark's size over its size at the start
  double dx = 0;     // the mark's displacement, fractions of the width
  double dy = 0;     // and of the height
  bool operator==(const CameraKey&) const = default;
};

struct Trace {
  double fps = 0;  // as asked
  double from = 0;
  double to = 0;
  QList<Track> tracks;      // at most 60, largest settled box first; empty when unreliable
  QList<CameraKey> camera;  // in time order; empty when unreliable
  QList<double> anchor;     // [x, y] frame fractions of the point the camera holds
  std::optional<double> cameraLostAt;
  // One row per decoded frame: [time, components of ≥ 4 pixels].
  QList<QList<double>> countCurve;
  QStringList summary;
  bool reliable = true;
  std::optional<QString> unreliableBecause;  // set exactly when !reliable
  QList<double> cuts;                        // hard cuts inside the range, in time order
  bool operator==(const Trace&) const = default;
};

QJsonObject toJson(const Key& key);
QJsonObject toJson(const Entrance& entrance);
QJsonObject toJson(const Track& track);
QJsonObject toJson(const CameraKey& key);
QJsonObject toJson(const Trace& trace);

Key keyFromJson(const JsonReader& reader);
Entrance entranceFromJson(const JsonReader& reader);
Track trackFromJson(const JsonReader& reader);
CameraKey cameraKeyFromJson(const JsonReader& reader);
Trace traceFromJson(const JsonReader& reader);

// A whole trace document: compact JSON, and its strict reading (throws
// JsonDecodeError, path empty for a document that is not a JSON object).
QByteArray encode(const Trace& trace);
Trace decode(const QByteArray& json);

// At most six lines for the agent, each when its condition holds:
// entrances, camera, camera confidence, burst, exits, stagger. Equal counts
// of motions or easings are ordered by name, so the text is stable.
QStringList summarize(const Trace& trace);

}  // namespace ReferenceMotionTrace
