#include "Engine/Effects/EffectTables.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// A content-keyed cache emptied whole when a store finds it over `limit`.
template <typename Value>
class Cache {
 public:
  explicit Cache(int limit) : limit_(limit) {}

  template <typename Build>
  std::shared_ptr<const Value> get(const QByteArray& key, Build build) {
    {
      QMutexLocker lock(&lock_);
      if (auto found = entries_.constFind(key); found != entries_.constEnd()) return *found;
    }
    auto built = std::make_shared<const Value>(build());
    QMutexLocker lock(&lock_);
    if (entries_.size() > limit_) entries_.clear();
    entries_.insert(key, built);
    return built;
  }

  int count() {
    QMutexLocker lock(&lock_);
    return int(entries_.size());
  }

  void clear() {
    QMutexLocker lock(&lock_);
    entries_.clear();
  }

 private:
  const int limit_;
  QMutex lock_;
  QHash<QByteArray, std::shared_ptr<const Value>> entries_;
};

Cache<CurveTableCache::Table>& curveCache() {
  static Cache<CurveTableCache::Table> c(CurveTableCache::kMaxEntries);
  return c;
}

Cache<HueShiftCube::Cube>& cubeCache() {
  static Cache<HueShiftCube::Cube> c(HueShiftCube::kMaxEntries);
  return c;
}

qint64 rounded(double v) {
  // llround rounds halves away from zero; values no integer holds map to 0.
  return std::isfinite(v) && std::abs(v) < 9e18 ? std::llround(v) : 0;
}

QList<CurvePoint> sorted(QList<CurvePoint> points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  return points;
}

double slope(const QList<CurvePoint>& p, qsizetype i) {
  const double h = p[i + 1].x - p[i].x;
  return h > 1e-9 ? (p[i + 1].y - p[i].y) / h : 0;
}

// Hue in degrees of a colour with largest component v and chroma c.
double hueOf(double r, double g, double b, double v, double c) {
  if (c <= 1e-9) return 0;
  double h;
  if (r == v)
    h = 60 * std::fmod((g - b) / c, 6.0);
  else if (g == v)
    h = 60 * ((b - r) / c + 2);
  else
    h = 60 * ((r - g) / c + 4);
  return h < 0 ? h + 360 : h;
}

}  // namespace

namespace CurveTableCache {

double sample(const QList<CurvePoint>& unsorted, double x) {
  if (unsorted.size() < 2) return x;
  const QList<CurvePoint> p = sorted(unsorted);
  const qsizetype n = p.size();
  if (x <= p.first().x) return p.first().y;
  if (x >= p.last().x) return p.last().y;
  qsizetype i = 0;
  while (i + 2 < n && !(x <= p[i + 1].x)) ++i;
  const double h = p[i + 1].x - p[i].x;
  if (h <= 1e-9) return p[i].y;
  const double D = (p[i + 1].y - p[i].y) / h;
  const double E = i == 0 ? D : slope(p, i - 1);
  const double F = i + 2 == n ? D : slope(p, i + 1);
  const double m0 = D * E > 0 && std::abs(D) >= 1e-9 ? (D + E) / 2 : 0;
  const double m1 = D * F > 0 && std::abs(D) >= 1e-9 ? (D + F) / 2 : 0;
  const double t = (x - p[i].x) / h;
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double v = (2 * t3 - 3 * t2 + 1) * p[i].y + (t3 - 2 * t2 + t) * h * m0 +
                   (3 * t2 - 2 * t3) * p[i + 1].y + (t3 - t2) * h * m1;
  return std::clamp(v, 0.0, 1.0);
}

QByteArray key(const CurveSet& c) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  for (const auto* list : {&c.master, &c.red, &c.green, &c.blue}) {
    s << qint64(list->size());
    for (const CurvePoint& p : *list) s << rounded(p.x * 4096) << rounded(p.y * 4096);
  }
  return out;
}

Table build(const CurveSet& c) {
  Table t;
  t.reserve(kSamples * 3);
  for (int i = 0; i < kSamples; ++i) {
    const double x = double(i) / (kSamples - 1);
    for (const auto* list : {&c.red, &c.green, &c.blue})
      t.append(float(sample(c.master, sample(*list, x))));
  }
  return t;
}

std::shared_ptr<const Table> table(const CurveSet& curves) {
  return curveCache().get(key(curves), [&] { return build(curves); });
}

int count() { return curveCache().count(); }
void clear() { curveCache().clear(); }

}  // namespace CurveTableCache

namespace HueShiftCube {

Colour shifted(const QList<HueShift>& shifts, const Colour& rgb) {
  const double v0 = std::max({rgb[0], rgb[1], rgb[2]});
  const double c0 = v0 - std::min({rgb[0], rgb[1], rgb[2]});
  double S = v0 > 1e-9 ? c0 / v0 : 0;
  double V = v0;
  double H = hueOf(rgb[0], rgb[1], rgb[2], v0, c0);
  for (const HueShift& s : shifts) {
    double d = std::abs(H - s.centerHue);
    if (d > 180) d = 360 - d;
    const double w = std::max(s.range, 1.0);
    if (!(d < w)) continue;
    const double t = 1 - d / w;
    const double k = (3 - 2 * t) * t * t * std::min(3 * S, 1.0);
    H = std::fmod(H + s.hueDelta * k, 360.0);
    if (H < 0) H += 360;
    S *= 1 + k * (s.satScale - 1);
    V *= 1 + k * (s.lumScale - 1);
  }
  // Scales that are not numbers leave no colour rather than NaN.
  S = S > 0 ? std::min(S, 1.0) : 0;
  V = V > 0 ? std::min(V, 1.0) : 0;
  if (!std::isfinite(H)) H = 0;
  const double C = S * V;
  const double X = C * (1 - std::abs(std::fmod(H / 60, 2.0) - 1));
  const double m = V - C;
  Colour out;
  if (H < 60)
    out = {C, X, 0};
  else if (H < 120)
    out = {X, C, 0};
  else if (H < 180)
    out = {0, C, X};
  else if (H < 240)
    out = {0, X, C};
  else if (H < 300)
    out = {X, 0, C};
  else
    out = {C, 0, X};
  for (double& ch : out) ch = std::clamp(ch + m, 0.0, 1.0);
  return out;
}

QByteArray cacheKey(const QList<HueShift>& shifts) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s << qint64(shifts.size());
  for (const HueShift& h : shifts)
    s << rounded(h.centerHue) << rounded(h.range) << rounded(h.hueDelta)
      << rounded(h.satScale * 100) << rounded(h.lumScale * 100);
  return out;
}

Cube build(const QList<HueShift>& shifts) {
  Cube cube;
  cube.data.resize(qsizetype(kSize) * kSize * kSize * 4);
  float* out = cube.data.data();
  const double step = 1.0 / (kSize - 1);
  for (int b = 0; b < kSize; ++b)
    for (int g = 0; g < kSize; ++g)
      for (int r = 0; r < kSize; ++r) {
        const Colour c = shifted(shifts, {r * step, g * step, b * step});
        for (double v : c) *out++ = float(v);
        *out++ = 1.0f;
      }
  return cube;
}

std::shared_ptr<const Cube> cube(const QList<HueShift>& shifts) {
  if (shifts.isEmpty()) return nullptr;
  return cubeCache().get(cacheKey(shifts), [&] { return build(shifts); });
}

int count() { return cubeCache().count(); }
void clear() { cubeCache().clear(); }

}  // namespace HueShiftCube
