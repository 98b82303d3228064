#pragma once
// One point of a clip's gain envelope and the envelope's evaluation, shared
// by the audio mix and any view that draws the envelope.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;
class JsonTextWriter;

struct GainPoint {
  double t = 0;      // seconds from the start of the clip's span on the timeline
  double level = 1;  // linear factor, 1 = unity
  // Shape of the segment to the next point: "linear", "sCurve" or "hold";
  // stored unchanged, any other name behaves as "linear".
  QString curve = QStringLiteral("linear");

  bool operator==(const GainPoint&) const = default;
  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  // "t" and "level" required; "curve" missing or null gives "linear".
  static GainPoint fromJson(const JsonReader& reader);
};

// An envelope at `key`: missing or null gives nullopt, [] an empty envelope;
// one bad point fails.
std::optional<QList<GainPoint>> readGainEnvelope(const JsonReader& reader, const QString& key);

// Level of the envelope at time `t` (same clock as GainPoint::t). Points are
// taken in ascending t (a stable sort is applied when the list is not already
// in order); before the first point its level holds, after the last point
// its level holds; between two points the earlier one's curve decides: "hold"
// keeps the earlier level, "sCurve" follows u^2(3 - 2u), anything else is a
// straight line. Points 0.0001 s or less apart jump to the later level. An
// empty envelope is flat at 1. Levels are not limited here; the mix limits
// them before evaluating.
double gainEnvelopeLevel(const QList<GainPoint>& points, double t);
