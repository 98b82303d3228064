#include "Engine/Recreation/MotionTraceRecords.h"

#include "Engine/Recreation/PixelJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <map>

namespace ReferenceMotionTrace {

namespace {

QJsonArray numbers(const QList<double>& values) {
  QJsonArray out;
  for (const double v : values) out.append(v);
  return out;
}

QJsonArray requireArray(const JsonReader& reader, const QString& key) {
  if (!reader.has(key)) reader.fail(key, QStringLiteral("missing required key"));
  return jsonArray(reader.value(key), reader.pathOf(key));
}

QList<double> numbersAt(const QJsonArray& array, const QString& path) {
  QList<double> out;
  out.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i)
    out.append(jsonDouble(array.at(i), indexPath(path, i)));
  return out;
}

template <class T>
QList<T> requireObjects(const JsonReader& reader, const QString& key,
                        T (*read)(const JsonReader&)) {
  const QJsonArray array = requireArray(reader, key);
  const QString base = reader.pathOf(key);
  QList<T> out;
  out.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) {
    const QString path = indexPath(base, i);
    out.append(read(JsonReader(jsonObject(array.at(i), path), path)));
  }
  return out;
}

// "%.2f" of a value, or "%.0f"; a negative zero prints as "0".
QString fixed(double value, int decimals) {
  return QString::asprintf(decimals == 0 ? "%.0f" : "%.2f", value + 0.0);
}

// `names` counted, largest count first and equal counts by name.
QList<std::pair<QString, int>> counted(const QStringList& names) {
  std::map<QString, int> counts;
  for (const QString& n : names) ++counts[n];
  QList<std::pair<QString, int>> out(counts.begin(), counts.end());
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

double medianOf(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

QJsonObject toJson(const Key& key) {
  return {{"t", key.t}, {"x", key.x}, {"y", key.y}, {"w", key.w}, {"h", key.h}, {"a", key.a}};
}

QJsonObject toJson(const Entrance& entrance) {
  return {{"start", entrance.start},         {"duration", entrance.duration},
          {"motion", entrance.motion},       {"easing", entrance.easing},
          {"travelRel", entrance.travelRel}, {"overshoot", entrance.overshoot}};
}

QJsonObject toJson(const Track& track) {
  QJsonArray keys;
  for (const Key& k : track.keys) keys.append(toJson(k));
  QJsonObject o{{"id", track.id}, {"kind", track.kind}, {"appears", track.appears}};
  if (track.leaves) o.insert("leaves", *track.leaves);
  o.insert("keys", keys);
  if (track.entrance) o.insert("entrance", toJson(*track.entrance));
  o.insert("settled", PixelJson::toJson(track.settled));
  return o;
}

QJsonObject toJson(const CameraKey& key) {
  return {{"t", key.t}, {"scale", key.scale}, {"dx", key.dx}, {"dy", key.dy}};
}

QJsonObject toJson(const Trace& trace) {
  QJsonArray tracks;
  for (const Track& t : trace.tracks) tracks.append(toJson(t));
  QJsonArray camera;
  for (const CameraKey& k : trace.camera) camera.append(toJson(k));
  QJsonArray curve;
  for (const QList<double>& row : trace.countCurve) curve.append(numbers(row));
  QJsonObject o{{"fps", trace.fps}, {"from", trace.from}, {"to", trace.to},
                {"tracks", tracks}, {"camera", camera},   {"anchor", numbers(trace.anchor)}};
  if (trace.cameraLostAt) o.insert("cameraLostAt", *trace.cameraLostAt);
  o.insert("countCurve", curve);
  o.insert("summary", QJsonArray::fromStringList(trace.summary));
  o.insert("reliable", trace.reliable);
  if (trace.unreliableBecause) o.insert("unreliableBecause", *trace.unreliableBecause);
  o.insert("cuts", numbers(trace.cuts));
  return o;
}

Key keyFromJson(const JsonReader& reader) {
  return {reader.requireDouble("t"), reader.requireDouble("x"), reader.requireDouble("y"),
          reader.requireDouble("w"), reader.requireDouble("h"), reader.requireDouble("a")};
}

Entrance entranceFromJson(const JsonReader& reader) {
  return {reader.requireDouble("start"),     reader.requireDouble("duration"),
          reader.requireString("motion"),    reader.requireString("easing"),
          reader.requireDouble("travelRel"), reader.requireDouble("overshoot")};
}

Track trackFromJson(const JsonReader& reader) {
  Track track;
  track.id = reader.requireInt("id");
  track.kind = reader.requireString("kind");
  track.appears = reader.requireDouble("appears");
  track.leaves = reader.optionalDouble("leaves");
  track.keys = requireObjects(reader, "keys", &keyFromJson);
  if (const std::optional<JsonReader> e = reader.optionalObject("entrance"))
    track.entrance = entranceFromJson(*e);
  track.settled = PixelJson::boxFromJson(reader.requireObject("settled"));
  return track;
}

CameraKey cameraKeyFromJson(const JsonReader& reader) {
  return {reader.requireDouble("t"), reader.requireDouble("scale"), reader.requireDouble("dx"),
          reader.requireDouble("dy")};
}

Trace traceFromJson(const JsonReader& reader) {
  Trace trace;
  trace.fps = reader.requireDouble("fps");
  trace.from = reader.requireDouble("from");
  trace.to = reader.requireDouble("to");
  trace.tracks = requireObjects(reader, "tracks", &trackFromJson);
  trace.camera = requireObjects(reader, "camera", &cameraKeyFromJson);
  trace.anchor = numbersAt(requireArray(reader, "anchor"), reader.pathOf(u"anchor"));
  trace.cameraLostAt = reader.optionalDouble("cameraLostAt");
  const QJsonArray curve = requireArray(reader, "countCurve");
  const QString curvePath = reader.pathOf(u"countCurve");
  for (qsizetype i = 0; i < curve.size(); ++i) {
    const QString path = indexPath(curvePath, i);
    trace.countCurve.append(numbersAt(jsonArray(curve.at(i), path), path));
  }
  const QJsonArray summary = requireArray(reader, "summary");
  const QString summaryPath = reader.pathOf(u"summary");
  for (qsizetype i = 0; i < summary.size(); ++i)
    trace.summary.append(jsonString(summary.at(i), indexPath(summaryPath, i)));
  trace.reliable = reader.requireBool("reliable");
  trace.unreliableBecause = reader.optionalString("unreliableBecause");
  trace.cuts = numbersAt(requireArray(reader, "cuts"), reader.pathOf(u"cuts"));
  return trace;
}

QByteArray encode(const Trace& trace) {
  return QJsonDocument(toJson(trace)).toJson(QJsonDocument::Compact);
}

Trace decode(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw JsonDecodeError({}, QStringLiteral("expected a JSON object"));
  return traceFromJson(JsonReader(document.object()));
}

QStringList summarize(const Trace& trace) {
  QStringList lines;

  QList<Entrance> entrances;
  for (const Track& t : trace.tracks)
    if (t.entrance) entrances.append(*t.entrance);
  if (!entrances.isEmpty()) {
    QStringList motions, easings;
    QList<double> starts;
    for (const Entrance& e : entrances) {
      motions.append(e.motion);
      easings.append(e.easing);
      starts.append(e.start);
    }
    QStringList parts;
    for (const auto& [name, count] : counted(motions).mid(0, 3))
      parts.append(QString::number(count) + u' ' + name);
    lines.append(QStringLiteral("entrances: ") + parts.join(QStringLiteral(", ")) +
                 QStringLiteral("; easing mostly ") + counted(easings).first().first +
                 QStringLiteral("; median entrance ") + fixed(medianOf(starts), 2) + u's');
  }

  if (!trace.camera.isEmpty()) {
    const CameraKey& last = trace.camera.last();
    const bool shifted = std::abs(last.dx) > 0.05 || std::abs(last.dy) > 0.05;
    if (std::abs(last.scale - 1) > 0.15 || shifted) {
      const double first = trace.camera.first().scale;
      const double v = std::max(std::abs(last.scale - first), 0.01) * 0.1;
      qsizetype j = -1, k = -1;
      for (qsizetype i = 0; i < trace.camera.size(); ++i) {
        if (j < 0 && std::abs(trace.camera[i].scale - first) > v) j = i;
        if (std::abs(trace.camera[i].scale - last.scale) > v) k = i;
      }
      QString window;
      // j is never 0 (the first key is within v of itself), so j − 1 exists.
      if (j > 0 && k >= 0)
        window = QStringLiteral(" between ") + fixed(trace.camera[j - 1].t, 2) +
                 QStringLiteral("s and ") +
                 fixed(trace.camera[std::min(k + 1, trace.camera.size() - 1)].t, 2) + u's';
      QString shift;
      if (shifted)
        shift = QStringLiteral(", shifting (") + fixed(-100 * last.dx, 0) + QStringLiteral("%, ") +
                fixed(-100 * last.dy, 0) + QStringLiteral("%) of the frame");
      lines.append(QStringLiteral("camera: the picture ends at x") + fixed(last.scale, 2) +
                   QStringLiteral(" of its starting scale") + window + shift +
                   QString::fromUtf8(" \u2014 ") +
                   (last.scale < 1 ? QStringLiteral("a pull-back") : QStringLiteral("a push-in")) +
                   QStringLiteral("; animate a stage wrapper's transform from the camera keys, "
                                  "not the elements"));
      if (trace.cameraLostAt)
        lines.append(
            QStringLiteral("camera confidence: LOW after ") + fixed(*trace.cameraLostAt, 2) +
            QString::fromUtf8(
                "s \u2014 the mark the camera was measured against left the frame or vanished "
                "there (the camera rides its subject: a pan that follows growth). Keys before "
                "that are measured; after it, treat them as a sketch and design the move: "
                "usually a pan that keeps the newest element in frame while the scale "
                "settles."));
    }
  }

  double peak = 0;
  for (const QList<double>& row : trace.countCurve) peak = std::max(peak, row.value(1));
  if (peak >= 40) {
    for (qsizetype i = 1; i < trace.countCurve.size(); ++i) {
      const QList<double>& a = trace.countCurve[i - 1];
      const QList<double>& b = trace.countCurve[i];
      const double rise = b.value(1) - a.value(1);
      if (rise > 0.15 * peak) {
        lines.append(fixed(rise, 0) + QStringLiteral(" elements arrive together between ") +
                     fixed(a.value(0), 2) + QStringLiteral("s and ") + fixed(b.value(0), 2) +
                     QString::fromUtf8("s \u2014 a burst, not a sequence"));
        break;
      }
    }
  }

  QList<double> leaves;
  for (const Track& t : trace.tracks)
    if (t.leaves) leaves.append(*t.leaves);
  if (!leaves.isEmpty()) {
    const auto [low, high] = std::minmax_element(leaves.begin(), leaves.end());
    lines.append(QString::number(leaves.size()) +
                 QStringLiteral(" elements leave before the shot ends (first at ") +
                 fixed(*low, 2) + QStringLiteral("s, last at ") + fixed(*high, 2) +
                 QStringLiteral("s)"));
  }

  QList<double> starts;
  for (const Entrance& e : entrances) starts.append(e.start);
  std::sort(starts.begin(), starts.end());
  QList<double> gaps;
  for (qsizetype i = 1; i < starts.size(); ++i) {
    const double gap = starts[i] - starts[i - 1];
    if (gap > 0.02 && gap < 1) gaps.append(gap);
  }
  if (gaps.size() >= 3)
    lines.append(QStringLiteral("stagger between successive arrivals: median ") +
                 fixed(medianOf(gaps), 2) + u's');
  return lines;
}

}  // namespace ReferenceMotionTrace
