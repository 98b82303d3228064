#include "Engine/Effects/GradeCubes.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

double clamp01(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }
double luma(const ColorCubeCache::Colour& c) {
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}
double smooth(double x) { return x * x * (3 - 2 * x); }

struct Cache {
  QMutex lock;
  QHash<QString, std::shared_ptr<const ColorGradeCube>> cubes;
};

Cache& cache() {
  static Cache c;
  return c;
}

constexpr int kSize = 33;

}  // namespace

void ColorGradeCube::apply(Pixels::FloatImage& image) const {
  Pixels::applyCube(image, data.constData(), size);
}

namespace ColorCubeCache {

ColorGradeCube make(int size, const std::function<Colour(Colour)>& transform) {
  ColorGradeCube cube{std::max(size, 2), {}};
  const int s = cube.size;
  cube.data.resize(qsizetype(s) * s * s * 4);
  float* out = cube.data.data();
  const double step = 1.0 / (s - 1);
  for (int b = 0; b < s; ++b)
    for (int g = 0; g < s; ++g)
      for (int r = 0; r < s; ++r) {
        const Colour c = transform({r * step, g * step, b * step});
        for (double v : c) *out++ = float(clamp01(v));
        *out++ = 1.0f;
      }
  return cube;
}

std::shared_ptr<const ColorGradeCube> cached(const QString& key,
                                             const std::function<ColorGradeCube()>& build) {
  Cache& c = cache();
  {
    QMutexLocker lock(&c.lock);
    if (auto found = c.cubes.constFind(key); found != c.cubes.constEnd()) return *found;
  }
  auto built = std::make_shared<const ColorGradeCube>(build());
  QMutexLocker lock(&c.lock);
  if (c.cubes.size() > kMaxEntries) c.cubes.clear();
  c.cubes.insert(key, built);
  return built;
}

int count() {
  QMutexLocker lock(&cache().lock);
  return int(cache().cubes.size());
}

void clear() {
  QMutexLocker lock(&cache().lock);
  cache().cubes.clear();
}

}  // namespace ColorCubeCache

namespace ColorKey {

double weight(const ColorCubeCache::Colour& c, double H, double R, Range sat, Range lum, double k) {
  const double mx = std::max({c[0], c[1], c[2]});
  const double delta = mx - std::min({c[0], c[1], c[2]});
  const double S = mx > 0.0001 ? delta / mx : 0;
  double hue = 0;
  if (delta > 0.0001) {
    if (c[0] == mx)
      hue = std::fmod((c[1] - c[2]) / delta, 6.0);
    else if (c[1] == mx)
      hue = (c[2] - c[0]) / delta + 2;
    else
      hue = (c[0] - c[1]) / delta + 4;
    hue *= 60;
    if (hue < 0) hue += 360;
  }
  double d = std::fmod(std::abs(hue - H), 360.0);
  if (d > 180) d = 360 - d;
  const double q = (d - (1 - 0.5 * k) * R) / std::max(R * k, 1.0);
  const double hueWeight = q < 0 ? 1 : q < 1 ? 1 - q : 0;
  const double w = std::max(0.25 * k, 0.005);
  double satWeight = 1;
  if (sat.low > 0.001) satWeight *= clamp01((S - sat.low + w) / w);
  if (sat.high < 0.999) satWeight *= clamp01((sat.high + w - S) / w);
  const double Y = luma(c);
  double lumaWeight = 1;
  if (lum.low > 0.001) lumaWeight *= clamp01((Y - lum.low + w) / w);
  if (lum.high < 0.999) lumaWeight *= clamp01((lum.high + w - Y) / w);
  return lumaWeight * satWeight * hueWeight;
}

ColorGradeCube cube(double hue, double hueRange, Range sat, Range lum, double softness) {
  return ColorCubeCache::make(kSize, [=](ColorCubeCache::Colour c) {
    const double v = weight(c, hue, hueRange, sat, lum, softness);
    return ColorCubeCache::Colour{v, v, v};
  });
}

QString key(double hue, double hueRange, Range sat, Range lum, double softness) {
  return QString::asprintf("key:%.0f,%.0f,%.2f,%.2f,%.2f,%.2f,%.2f", hue, hueRange, sat.low,
                           sat.high, lum.low, lum.high, softness);
}

std::shared_ptr<const ColorGradeCube> maskCube(const EffectMask& mask) {
  // Ranges that are not numbers select nothing rather than fail.
  const auto ordered = [](double low, double high) {
    if (std::isnan(low)) low = 1;
    if (std::isnan(high) || high < low) high = low;
    return Range{low, high};
  };
  const Range sat = ordered(mask.satMin, mask.satMax);
  const Range lum = ordered(mask.lumaMin, mask.lumaMax);
  const double softness = std::isnan(mask.softness) ? 0.02 : std::clamp(mask.softness, 0.02, 1.0);
  return ColorCubeCache::cached(key(mask.hue, mask.hueRange, sat, lum, mask.softness),
                                [&] { return cube(mask.hue, mask.hueRange, sat, lum, softness); });
}

std::vector<float> matte(const Pixels::FloatImage& source, const EffectMask& mask) {
  const auto c = maskCube(mask);
  return Pixels::cubePlane(source, c->data.constData(), c->size);
}

std::vector<float> skinMatte(const Pixels::FloatImage& source) {
  const Range sat{0.12, 0.78};
  const Range lum{0.14, 0.96};
  const auto c = ColorCubeCache::cached(key(22, 20, sat, lum, 0.45),
                                        [&] { return cube(22, 20, sat, lum, 0.45); });
  return Pixels::cubePlane(source, c->data.constData(), c->size);
}

}  // namespace ColorKey

namespace WheelsCube {

QString key(const ColorWheels& w) {
  QStringList parts;
  for (const auto* wheel : {&w.shadows, &w.midtones, &w.highlights})
    for (double v : *wheel) parts << QString::number(qint64(std::round(v / 2)) * 2);
  return QStringLiteral("wheels:") + parts.join(QLatin1Char(','));
}

ColorCubeCache::Colour transform(const ColorWheels& w, const ColorCubeCache::Colour& c) {
  const double Y = luma(c);
  const double shadow = smooth(clamp01(1 - 2 * Y)) * smooth(clamp01(Y / 0.08 + 0.35));
  const double highlight = smooth(clamp01(2 * Y - 1)) * smooth(clamp01((1 - Y) / 0.08 + 0.35));
  const double mid = std::max(1 - shadow - highlight, 0.0);
  ColorCubeCache::Colour out{};
  for (size_t i = 0; i < 3; ++i)
    out[i] =
        c[i] + 0.0024 * (w.shadows[i] * shadow + w.midtones[i] * mid + w.highlights[i] * highlight);
  return out;
}

std::shared_ptr<const ColorGradeCube> cube(const ColorWheels& wheels) {
  return ColorCubeCache::cached(key(wheels), [&] {
    return ColorCubeCache::make(kSize,
                                [&](ColorCubeCache::Colour c) { return transform(wheels, c); });
  });
}

}  // namespace WheelsCube
