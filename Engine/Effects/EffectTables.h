#pragma once
// The tables behind two effect stages, computed on the CPU and kept in
// process-wide caches by their content: tone-curve tables (256 entries of
// red, green, blue) and hue-shift colour cubes (33 points per axis, red
// fastest, the layout of every colour cube here).
//
// Thread contract: any thread. Each cache has its own lock, held only to
// look up and to store, never while a table is built, so a render thread
// never waits behind another's build (two threads missing the same key
// both build it; the later store wins, the contents being the same). A
// cache over its limit (curves 24, cubes 16) is emptied whole before a
// store; there is no eviction order.

#include "Engine/Model/EffectSettings.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <memory>

namespace CurveTableCache {

inline constexpr int kSamples = 256;
inline constexpr int kMaxEntries = 24;

// 768 floats: for input i / 255, (red, green, blue) after each channel's
// curve and then the master curve.
using Table = QList<float>;

// The value of the monotone Hermite curve through `points` at `x` (points
// sorted by x, equal x in the given order): fewer than two points give x;
// at or beyond the ends the end point's y (not limited); between them
// limited to 0...1.
double sample(const QList<CurvePoint>& points, double x);

// The curve set's identity: for master, red, green and blue, the number of
// points and each point's x and y × 4096 rounded (halves away from zero).
// Curves that agree after rounding share one table.
QByteArray key(const CurveSet& curves);

Table build(const CurveSet& curves);
std::shared_ptr<const Table> table(const CurveSet& curves);

int count();
void clear();

}  // namespace CurveTableCache

namespace HueShiftCube {

inline constexpr int kSize = 33;
inline constexpr int kMaxEntries = 16;

struct Cube {
  int size = kSize;
  QList<float> data;  // size^3 × (r, g, b, 1)
};

using Colour = std::array<double, 3>;

// One colour through the shifts in list order, in HSV: each shift weights
// its change by a smoothstep of the hue distance over max(range, 1) degrees
// and by min(3 × saturation, 1), so near greys move less.
Colour shifted(const QList<HueShift>& shifts, const Colour& rgb);

// The shift list's identity: the count, then per shift centre, range and
// delta in whole degrees and the two scales × 100, rounded (halves away
// from zero).
QByteArray cacheKey(const QList<HueShift>& shifts);

Cube build(const QList<HueShift>& shifts);
// None for an empty list.
std::shared_ptr<const Cube> cube(const QList<HueShift>& shifts);

int count();
void clear();

}  // namespace HueShiftCube
