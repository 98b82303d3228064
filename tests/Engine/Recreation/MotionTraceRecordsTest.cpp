// The trace records' strict JSON and the summary lines written from a
// trace; the entrance classifier's movements, easings and settling.

#include "Engine/Recreation/MotionTraceRecords.h"
#include "Engine/Recreation/MotionTraceSteps.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace motion_trace_records_test {

using namespace ReferenceMotionTrace;

Track trackWith(std::optional<Entrance> entrance, std::optional<double> leaves = std::nullopt) {
  Track t;
  t.kind = QStringLiteral("block");
  t.keys = {{0, 0.1, 0.1, 0.2, 0.1, 1}};
  t.entrance = entrance;
  t.leaves = leaves;
  t.settled = {0.1, 0.1, 0.2, 0.1};
  return t;
}

Entrance arrival(const char* motion, const char* easing, double start) {
  return {start, 0.5, QString::fromLatin1(motion), QString::fromLatin1(easing), 0.1, 0};
}

const QString kCameraTail = QString::fromUtf8(
    "; animate a stage wrapper's transform from the camera keys, not the elements");

TEST(MotionTraceSummary, WritesEachLineOnlyWhenItsConditionHolds) {
  struct Case {
    const char* name;
    Trace trace;
    QStringList lines;
  };
  Trace quiet;
  quiet.tracks = {trackWith(std::nullopt)};
  quiet.camera = {{0, 1, 0, 0}, {1, 1.05, 0.01, 0}};
  quiet.countCurve = {{0, 10}, {0.5, 39}};

  Trace entrances;
  entrances.tracks = {trackWith(arrival("rise", "ease-out", 0.2)),
                      trackWith(arrival("rise", "ease-out", 0.4)),
                      trackWith(arrival("fade", "linear", 0.9))};

  // One of each: ties are ordered by name, whatever the track order.
  Trace ties;
  ties.tracks = {trackWith(arrival("rise", "linear", 0)),
                 trackWith(arrival("fade", "ease-out", 1.5))};

  Trace pullBack;
  pullBack.camera = {{0, 1, 0, 0}, {1, 0.8, 0, 0}};
  pullBack.cameraLostAt = 0.6;
  Trace shifted;
  shifted.camera = {{0, 1, 0, 0}, {1, 0.8, 0.1, -0.06}};
  Trace smallMove;
  smallMove.camera = {{0, 1, 0, 0}, {1, 1.1, 0.04, 0}};
  smallMove.cameraLostAt = 0.3;
  // Only dy moves: the x share is zero, never "-0".
  Trace sideways;
  sideways.camera = {{0, 1, 0, 0}, {1, 1, 0, -0.06}};

  Trace burst;
  burst.countCurve = {{0, 5}, {0.4, 5}, {0.467, 45}, {0.533, 45}};
  Trace noBurst;
  noBurst.countCurve = {{0, 0}, {0.4, 0}, {0.467, 39}};

  Trace exits;
  exits.tracks = {trackWith(std::nullopt, 1.2), trackWith(std::nullopt),
                  trackWith(std::nullopt, 0.5)};

  Trace stagger;
  for (const double s : {0.0, 0.3, 0.6, 0.9})
    stagger.tracks.append(trackWith(arrival("fade", "linear", s)));
  Trace noStagger;
  for (const double s : {0.0, 0.01, 2.0, 4.0})
    noStagger.tracks.append(trackWith(arrival("fade", "linear", s)));

  const QString camera80 =
      QString::fromUtf8(
          "camera: the picture ends at x0.80 of its starting scale between 0.00s and "
          "1.00s \u2014 a pull-back") +
      kCameraTail;
  const Case cases[] = {
      {"nothing to say", quiet, {}},
      {"entrances",
       entrances,
       {"entrances: 2 rise, 1 fade; easing mostly ease-out; median entrance 0.40s"}},
      {"ties by name",
       ties,
       {"entrances: 1 fade, 1 rise; easing mostly ease-out; median entrance 1.50s"}},
      {"pull-back and confidence",
       pullBack,
       {camera80,
        QString::fromUtf8("camera confidence: LOW after 0.60s \u2014 the mark the camera was "
                          "measured against left the frame or vanished there (the camera rides "
                          "its subject: a pan that follows growth). Keys before that are "
                          "measured; after it, treat them as a sketch and design the move: "
                          "usually a pan that keeps the newest element in frame while the scale "
                          "settles.")}},
      {"shifted",
       shifted,
       {QString::fromUtf8("camera: the picture ends at x0.80 of its starting scale between 0.00s "
                          "and 1.00s, shifting (-10%, 6%) of the frame \u2014 a pull-back") +
        kCameraTail}},
      {"small move, no confidence line", smallMove, {}},
      {"shift without scale",
       sideways,
       {QString::fromUtf8("camera: the picture ends at x1.00 of its starting scale, shifting (0%, "
                          "6%) of the frame \u2014 a push-in") +
        kCameraTail}},
      {"burst",
       burst,
       {QString::fromUtf8(
           "40 elements arrive together between 0.40s and 0.47s \u2014 a burst, not a sequence")}},
      {"peak under 40", noBurst, {}},
      {"exits", exits, {"2 elements leave before the shot ends (first at 0.50s, last at 1.20s)"}},
      {"stagger",
       stagger,
       {"entrances: 4 fade; easing mostly linear; median entrance 0.60s",
        "stagger between successive arrivals: median 0.30s"}},
      {"gaps out of range",
       noStagger,
       {"entrances: 4 fade; easing mostly linear; median entrance 2.00s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summarize(c.trace), c.lines);
  }
}

Trace fullTrace() {
  Trace trace;
  trace.fps = 15;
  trace.from = 1.5;
  trace.to = 4;
  Track a = trackWith(arrival("slide-from-left", "ease-out", 0.2), 2.1);
  a.id = 0;
  a.keys = {{0.2, 0.1, 0.2, 0.3, 0.05, 0.4}, {0.267, 0.2, 0.2, 0.3, 0.05, 1}};
  Track b = trackWith(std::nullopt);
  b.id = 1;
  trace.tracks = {a, b};
  trace.camera = {{0, 1, 0, 0}, {2, 0.8, 0.01, -0.02}};
  trace.anchor = {0.5, 0.25};
  trace.cameraLostAt = 1.2;
  trace.countCurve = {{0, 3}, {0.067, 4}};
  trace.summary = {"a line with \"quotes\" and <markup> & \u2014"};
  trace.cuts = {1.333};
  return trace;
}

TEST(MotionTraceJson, RoundTripsAndLeavesAbsentOptionalsOut) {
  const Trace trace = fullTrace();
  EXPECT_EQ(decode(encode(trace)), trace);

  Trace plain = trace;
  plain.cameraLostAt.reset();
  plain.tracks[0].leaves.reset();
  plain.tracks[0].entrance.reset();
  plain.reliable = false;
  plain.unreliableBecause = QStringLiteral("grain");
  const QJsonObject json = toJson(plain);
  EXPECT_FALSE(json.contains("cameraLostAt"));
  const QJsonObject track = json["tracks"].toArray()[0].toObject();
  EXPECT_FALSE(track.contains("leaves"));
  EXPECT_FALSE(track.contains("entrance"));
  EXPECT_EQ(track["settled"].toObject().keys(), (QStringList{"h", "w", "x", "y"}));
  EXPECT_EQ(json["unreliableBecause"].toString(), "grain");
  EXPECT_EQ(decode(encode(plain)), plain);

  // Null optionals read as absent.
  QJsonObject nulls = toJson(plain);
  nulls.insert("cameraLostAt", QJsonValue::Null);
  nulls.insert("unreliableBecause", QJsonValue::Null);
  const Trace read = traceFromJson(JsonReader(nulls));
  EXPECT_FALSE(read.cameraLostAt);
  EXPECT_FALSE(read.unreliableBecause);
}

TEST(MotionTraceJson, AMissingOrIllTypedRequiredFieldFailsTheWholeTrace) {
  const QJsonObject good = toJson(fullTrace());
  struct Case {
    const char* name;
    std::function<void(QJsonObject&)> edit;
    const char* path;
  };
  const Case cases[] = {
      {"no fps", [](QJsonObject& o) { o.remove("fps"); }, "fps"},
      {"cuts a string", [](QJsonObject& o) { o["cuts"] = "1.3"; }, "cuts"},
      {"anchor of strings",
       [](QJsonObject& o) {
         o["anchor"] = QJsonArray{"a", "b"};
       },
       "anchor[0]"},
      {"a key without a",
       [](QJsonObject& o) {
         QJsonArray tracks = o["tracks"].toArray();
         QJsonObject t = tracks[0].toObject();
         QJsonArray keys = t["keys"].toArray();
         QJsonObject k = keys[1].toObject();
         k.remove("a");
         keys[1] = k;
         t["keys"] = keys;
         tracks[0] = t;
         o["tracks"] = tracks;
       },
       "tracks[0].keys[1].a"},
      {"entrance without easing",
       [](QJsonObject& o) {
         QJsonArray tracks = o["tracks"].toArray();
         QJsonObject t = tracks[0].toObject();
         QJsonObject e = t["entrance"].toObject();
         e.remove("easing");
         t["entrance"] = e;
         tracks[0] = t;
         o["tracks"] = tracks;
       },
       "tracks[0].entrance.easing"},
      {"count row of text",
       [](QJsonObject& o) { o["countCurve"] = QJsonArray{QJsonValue(QJsonArray{"x"})}; },
       "countCurve[0][0]"},
      {"no summary", [](QJsonObject& o) { o.remove("summary"); }, "summary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject bad = good;
    c.edit(bad);
    try {
      decode(QJsonDocument(bad).toJson());
      ADD_FAILURE() << "decoded";
    } catch (const JsonDecodeError& e) {
      EXPECT_EQ(e.path, QString::fromLatin1(c.path));
    }
  }
  EXPECT_THROW(decode("[1, 2]"), JsonDecodeError);
}

TEST(MotionTraceEntrance, NamesMovementEasingAndSettling) {
  const QorPixels::Box settled{0.4, 0.4, 0.1, 0.1};
  const QList<double> nine = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  const auto moved = [&](QList<double> ps, double dx, double dy) {
    QList<Key> keys;
    for (qsizetype i = 0; i < ps.size(); ++i)
      keys.append({i * 0.1, 0.4 - dx * (1 - ps[i]), 0.4 - dy * (1 - ps[i]), 0.1, 0.1, 1});
    return keys;
  };
  const auto sized = [&](QList<double> areas) {
    QList<Key> keys;
    for (qsizetype i = 0; i < areas.size(); ++i) {
      const double side = std::sqrt(areas[i]);
      keys.append({i * 0.1, 0.45 - side / 2, 0.45 - side / 2, side, side, 1});
    }
    return keys;
  };
  const auto faded = [&](QList<double> as) {
    QList<Key> keys;
    for (qsizetype i = 0; i < as.size(); ++i) keys.append({i * 0.1, 0.4, 0.4, 0.1, 0.1, as[i]});
    return keys;
  };
  QList<double> cubic;
  for (const double t : nine) cubic.append(std::pow(t / 0.8, 3));

  struct Case {
    const char* name;
    QList<Key> keys;
    std::optional<Entrance> expected;
    std::optional<QorPixels::Box> settled = std::nullopt;  // else the last key's box
  };
  const Case cases[] = {
      {"slide from the left", moved({0, 0.5, 1}, 0.2, 0),
       Entrance{0, 0.2, "slide-from-left", "linear", 0.2, 0}},
      {"rise beats a smaller drift", moved({0, 0.5, 1}, -0.05, -0.1),
       Entrance{0, 0.2, "rise", "linear", 0.112, 0}},
      {"equal travel is vertical", moved({0, 0.5, 1}, 0.1, 0.1),
       Entrance{0, 0.2, "drop", "linear", 0.141, 0}},
      {"grow", sized({0.0025, 0.005, 0.0075, 0.01}), Entrance{0, 0.3, "grow", "linear", 0, 0}},
      {"pop", sized({0.0025, 0.01075, 0.01, 0.01}), Entrance{0, 0.1, "pop", "overshoot", 0, 0.1}},
      {"shrink", sized({0.03, 0.02, 0.01, 0.01}), Entrance{0, 0.2, "shrink", "linear", 0, 0}},
      {"fade", faded({0.2, 0.6, 1}), Entrance{0, 0.2, "fade", "linear", 0, 0}},
      {"visible at the start, in place", faded({0.7, 0.9, 1}), std::nullopt},
      {"two keys", moved({0, 1}, 0.2, 0), std::nullopt},
      {"never settles", moved({0, 0.5, 0.9}, 0.2, 0),
       Entrance{0, 0.2, "slide-from-left", "linear", 0.2, 0}, settled},
      {"ease-in", moved(cubic, 0.2, 0), Entrance{0, 0.8, "slide-from-left", "ease-in", 0.2, 0}},
      {"linear and ease-out tie", moved({0, 1, 1}, 0.2, 0),
       Entrance{0, 0.1, "slide-from-left", "linear", 0.2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QorPixels::Box rest = c.settled.value_or(
        QorPixels::Box{c.keys.last().x, c.keys.last().y, c.keys.last().w, c.keys.last().h});
    const std::optional<Entrance> got = entrance(c.keys, rest, 360);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) EXPECT_EQ(*got, *c.expected);
  }
}

TEST(MotionTraceEntrance, ASwayPastTheEndKeepsTheEntranceOpen) {
  // Progress 0, 0.97, 1.15, 1: the sway at 1.15 is beyond the settling
  // band, so the entrance settles at the last key, as an overshoot.
  QList<Key> keys;
  const double ps[] = {0, 0.97, 1.15, 1};
  for (int i = 0; i < 4; ++i) keys.append({i * 0.1, 0.2 + 0.2 * ps[i], 0.4, 0.1, 0.1, 1});
  const std::optional<Entrance> e = entrance(keys, {0.4, 0.4, 0.1, 0.1}, 360);
  ASSERT_TRUE(e);
  EXPECT_DOUBLE_EQ(e->duration, 0.3);
  EXPECT_EQ(e->easing, "overshoot");
  EXPECT_DOUBLE_EQ(e->overshoot, 0.15);
}

}  // namespace motion_trace_records_test
