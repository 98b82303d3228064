#pragma once
// How much a motion document moves, judged without rendering a pixel.
//
// A layer's signature at a time is the list of numbers that describes
// everything visible about it (its animated transform, performed opacity,
// scale and reveal, counter value, text-unit arrival, karaoke word, and its
// children's signatures); two instants with equal signatures look the same.
// Numbers differ when they are more than 0.0001 apart. The meter samples a
// document at every frame, compares each frame's signatures with the
// previous frame's and counts the steps in which nothing changes.
//
// Pure functions of their arguments; safe on any thread. Times are seconds
// on the layer's clock; durations are the length of the scope in seconds.

#include "Engine/Model/MotionSpec.h"
#include "Engine/Motion/MotionLint.h"

#include <QJsonObject>
#include <QList>
#include <QSizeF>

#include <vector>

struct MotionMeter {
  double deadPercent = 0;          // share of frame steps in which nothing changes, 0…100
  double longestStillSeconds = 0;  // the longest run of consecutive dead steps
  int peakElementsInFlight = 0;    // most signatures (layers, the camera) changing in one step
  QList<MotionIssue> lintIssues;   // the lint of the document, without a description

  bool operator==(const MotionMeter&) const = default;

  // The form handed to the model: "deadPercent" to one decimal,
  // "longestStillSeconds" to two, "peakElementsInFlight" and "lintIssues".
  QJsonObject dictionary() const;

  // Samples the document at every frame over max(durationSeconds, 0.2)
  // (at least 2 steps) and lints it. `fps` is expected positive.
  static MotionMeter measure(const MotionSpec& spec, const QSizeF& canvas, double fps);

  // At most max(count, 4) instants, ascending and each on its own frame, to
  // show of the document: half of them while it arrives, a quarter or so
  // while it holds, the last quarter towards its end. Every instant is at
  // least a frame before the end.
  static QList<double> sampleTimes(const MotionSpec& spec, int count, double fps);

  // --- Signatures ---

  // The signature of `layer` at `t` within a scope of `duration` seconds.
  static std::vector<double> signature(const MotionLayer& layer, double t, double duration);
  // Same, appended to `out`.
  static void appendSignature(const MotionLayer& layer, double t, double duration,
                              std::vector<double>& out);

  // Whether any signature sampled every 3 frames over 0…`duration` differs
  // from the one at time 0.
  static bool everChanges(const MotionLayer& layer, double duration, double fps);

  // The number of text units of `layer` (letters, words or lines of its
  // `text`; words for an absent or unknown unit); at least 1.
  static int unitCount(const MotionLayer& layer);
};
