#pragma once
// The small colour machinery the grade and the effect masks share:
// computed 33-point colour cubes (same layout as CubeLUT tables) in one
// process-wide cache, the colour keys (a hue, saturation and luma selection
// as a soft grey matte, and the fixed skin-tone key) and the colour-wheel
// cube.
//
// Thread contract: any thread. The cache's lock is held only to look up and
// to store, never while a cube is built: two threads missing the same key
// both build it and the later store wins. Over 48 entries the cache is
// emptied whole before a store.

#include "Engine/Model/EffectMask.h"
#include "Engine/Model/GradeSettings.h"
#include "Platform/Image/FloatImage.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct ColorGradeCube {
  int size = 0;
  QList<float> data;  // size^3 × (r, g, b, 1)

  // The cube applied to `image` (trilinear, on its sRGB-encoded values).
  void apply(Pixels::FloatImage& image) const;
};

namespace ColorCubeCache {

using Colour = std::array<double, 3>;
inline constexpr int kMaxEntries = 48;  // a cache over this is emptied before a store

// Fills a cube of `size` from `transform` (outputs limited to 0...1, NaN to 0).
ColorGradeCube make(int size, const std::function<Colour(Colour)>& transform);

// The cube stored under `key`, or `build()` stored under it.
std::shared_ptr<const ColorGradeCube> cached(const QString& key,
                                             const std::function<ColorGradeCube()>& build);

int count();  // entries held now
void clear();

}  // namespace ColorCubeCache

namespace ColorKey {

struct Range {
  double low = 0;
  double high = 1;
};

// The selection weight of one colour (grey output: V, V, V).
double weight(const ColorCubeCache::Colour& c, double hue, double hueRange, Range sat, Range luma,
              double softness);
ColorGradeCube cube(double hue, double hueRange, Range sat, Range luma, double softness);
// "key:%.0f,%.0f,%.2f,%.2f,%.2f,%.2f,%.2f".
QString key(double hue, double hueRange, Range sat, Range luma, double softness);

// The colour-range mask's weight per pixel of `source`, a grey plane.
std::vector<float> matte(const Pixels::FloatImage& source, const EffectMask& mask);
// The cached cube `matte` looks the mask's colours up in (grey: red,
// green and blue outputs alike).
std::shared_ptr<const ColorGradeCube> maskCube(const EffectMask& mask);
// The skin-tone key (hue 22 ± 20, saturation 0.12...0.78, luma
// 0.14...0.96, softness 0.45) per pixel of `source`.
std::vector<float> skinMatte(const Pixels::FloatImage& source);

}  // namespace ColorKey

namespace WheelsCube {

// "wheels:" and the nine values, each quantised to the nearest even integer.
QString key(const ColorWheels& wheels);
// Shadows, midtones and highlights offsets (±100 is ±0.24) weighted by luma.
ColorCubeCache::Colour transform(const ColorWheels& wheels, const ColorCubeCache::Colour& c);
std::shared_ptr<const ColorGradeCube> cube(const ColorWheels& wheels);

}  // namespace WheelsCube
