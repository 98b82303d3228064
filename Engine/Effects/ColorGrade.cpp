#include "Engine/Effects/ColorGrade.h"

#include "Engine/Effects/CameraLogCurves.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Effects/GradeCubes.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

using Mat3 = std::array<double, 9>;

Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
  return out;
}

Mat3 inverse(const Mat3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
          B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
          C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

// CIE 1960 (u, v) of the Planckian white at `kelvin` (Kim et al. cubic
// fit, 1667...25000 K).
std::array<double, 2> planckUV(double kelvin) {
  const double T = std::clamp(kelvin, 1667.0, 25000.0);
  const double t1 = 1e3 / T, t2 = 1e6 / (T * T), t3 = 1e9 / (T * T * T);
  const double x = T <= 4000 ? -0.2661239 * t3 - 0.2343589 * t2 + 0.8776956 * t1 + 0.179910
                             : -3.0258469 * t3 + 2.1070379 * t2 + 0.2226347 * t1 + 0.240390;
  double y;
  if (T <= 2222)
    y = -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683;
  else if (T <= 4000)
    y = -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867;
  else
    y = 3.0817580 * x * x * x - 5.87338670 * x * x + 3.75112997 * x - 0.37001483;
  const double den = -2 * x + 12 * y + 3;
  return {4 * x / den, 6 * y / den};
}

// XYZ (Y = 1) of the white at `kelvin` moved `offset` in (u, v) along the
// isotherm (positive toward green).
std::array<double, 3> whiteXYZ(double kelvin, double offset) {
  auto uv = planckUV(kelvin);
  if (offset != 0) {
    const auto a = planckUV(kelvin - 10);
    const auto b = planckUV(kelvin + 10);
    double nu = -(b[1] - a[1]);
    double nv = b[0] - a[0];
    if (nv < 0) {
      nu = -nu;
      nv = -nv;
    }
    const double len = std::hypot(nu, nv);
    uv[0] += nu / len * offset;
    uv[1] += nv / len * offset;
  }
  const double den = 2 * uv[0] - 8 * uv[1] + 4;
  const double x = 3 * uv[0] / den;
  const double y = 2 * uv[1] / den;
  return {x / y, 1.0, (1 - x - y) / y};
}

constexpr Mat3 kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                            0.0367, 0.0389, -0.0685, 1.0296};
constexpr Mat3 kRgbToXyz = {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                            0.0721750, 0.0193339, 0.1191920, 0.9503041};

bool anyWheel(const ColorWheels& w) {
  for (const auto* wheel : {&w.shadows, &w.midtones, &w.highlights})
    for (double v : *wheel)
      if (v != 0) return true;
  return false;
}

struct FilmCache {
  QMutex lock;
  QHash<int, std::shared_ptr<const FilmPrintCube::Cube>> cubes;
};

FilmCache& filmCache() {
  static FilmCache c;
  return c;
}

}  // namespace

namespace ColorGrade {

bool isNoOp(const GradeSettings& g) {
  for (double v :
       {g.exposure, g.contrast, g.saturation, g.temperature, g.tint, g.lift, g.gamma, g.gain})
    if (v != 0) return false;
  if (g.lutName && g.lutMix != 0) return false;
  return !anyWheel(g.wheels) && !g.input;
}

SkinRadii skinRadii(int height) {
  const double k = height / 1080.0;
  return {k * 1.5, k * 6, k * 3};
}

std::array<double, 9> whiteBalance(double temperature, double tint) {
  const auto src = whiteXYZ(6500 + 27 * temperature, 0);
  const auto dst = whiteXYZ(6500, -0.4 * tint / 3000);
  auto toLms = [](const std::array<double, 3>& xyz) {
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r)
      out[r] =
          kBradford[r * 3] * xyz[0] + kBradford[r * 3 + 1] * xyz[1] + kBradford[r * 3 + 2] * xyz[2];
    return out;
  };
  const auto s = toLms(src);
  const auto d = toLms(dst);
  const Mat3 diag = {d[0] / s[0], 0, 0, 0, d[1] / s[1], 0, 0, 0, d[2] / s[2]};
  const Mat3 adapt = mul(inverse(kBradford), mul(diag, kBradford));
  return mul(inverse(kRgbToXyz), mul(adapt, kRgbToXyz));
}

Steps apply(const GradeSettings& g, Pixels::FloatImage& image,
            const std::vector<float>* personMatte) {
  Steps steps;
  if (image.isNull() || isNoOp(g)) return steps;

  // 1–2. Correction.
  if (g.input) {
    const CubeLUT::LUT& cube = CameraLogCurves::cube(*g.input);
    Pixels::applyCube(image, cube.data.constData(), cube.size);
  }
  if (g.exposure != 0 || g.temperature != 0 || g.tint != 0) {
    Pixels::srgbToLinear(image);
    if (g.exposure != 0) Pixels::scale(image, float(std::exp2(g.exposure)));
    if (g.temperature != 0 || g.tint != 0)
      Pixels::applyMatrix(image, whiteBalance(g.temperature, g.tint));
    Pixels::linearToSrgb(image);
  }
  const bool protecting = g.skinProtect > 0;
  Pixels::FloatImage corrected;
  if (protecting) corrected = image;

  // 3–8. Look.
  if (g.lift != 0 || g.gain != 0) {
    const double gain = g.gain >= 0 ? g.gain / 100 : 0.5 * g.gain / 100;
    Pixels::polynomial(image, {g.lift / 400, 1 + gain - g.lift / 400, 0, 0});
    steps.lookRan = true;
  }
  if (g.gamma != 0) {
    const double gamma = g.gamma >= 0 ? g.gamma / 100 : 0.5 * g.gamma / 100;
    Pixels::gammaPower(image, 1 / (1 + gamma));
    steps.lookRan = true;
  }
  if (anyWheel(g.wheels)) {
    WheelsCube::cube(g.wheels)->apply(image);
    steps.lookRan = true;
  }
  if (g.contrast > 0 || g.saturation > 0) {
    const auto film = FilmPrintCube::cube(std::max(g.contrast, 0.0), std::max(g.saturation, 0.0));
    Pixels::applyCube(image, film->data.constData(), film->size);
    steps.lookRan = true;
  }
  if (g.contrast < 0 || g.saturation < 0) {
    Pixels::colorControls(image, g.saturation < 0 ? 1 + g.saturation / 100 : 1, 0,
                          g.contrast < 0 ? 1 + 0.4 * g.contrast / 100 : 1);
    steps.lookRan = true;
  }
  if (g.lutName && g.lutMix > 0) {
    if (const std::optional<CubeLUT::LUT> lut = CubeLUT::named(*g.lutName)) {
      const double m = std::min(g.lutMix / 100, 1.0);
      if (m < 1) {
        const Pixels::FloatImage before = image;
        Pixels::applyCube(image, lut->data.constData(), lut->size);
        Pixels::dissolve(image, before, float(1 - m));
      } else {
        Pixels::applyCube(image, lut->data.constData(), lut->size);
      }
      steps.lookRan = true;
    }
  }

  // 9. Skin protection.
  if (!protecting || !steps.lookRan) return steps;
  const double a = g.skinProtect / 100;
  const SkinRadii radii = skinRadii(image.height);
  std::vector<float> matte;
  if (radii.source > 0.5) {
    Pixels::FloatImage source = corrected;
    Pixels::gaussianBlur(source, radii.source);
    matte = ColorKey::skinMatte(source);
  } else {
    matte = ColorKey::skinMatte(corrected);
  }
  if (personMatte && personMatte->size() == image.pixels()) {
    std::vector<float> people = *personMatte;
    Pixels::dilate(people, image.width, image.height, radii.dilation);
    Pixels::multiplyPlane(matte, people);
  }
  if (a < 1) Pixels::scalePlane(matte, float(a));
  if (radii.matte > 0.5) Pixels::gaussianBlur(matte, image.width, image.height, radii.matte);
  Pixels::blendWithMask(corrected, image, matte);
  image = std::move(corrected);
  steps.skinProtected = true;
  return steps;
}

}  // namespace ColorGrade

namespace FilmPrintCube {

double curve(double x) {
  double y;
  if (x < 0.1) {
    const double t = std::max(x, 0.0) / 0.1;
    y = std::min(0.015 + 0.98 * 0.085 * t * t / ((1 - t) * (1 - t) + t * t + 0.000001), 0.1);
  } else {
    y = x;
    if (y > 0.78) y = 0.78 + (y - 0.78) / (1 + 3.2 * (y - 0.78));
  }
  return std::clamp(y, 0.015, 0.95);
}

Cube build(double contrast, double density) {
  constexpr int kSize = 33;
  const double k = 1 + 0.3 * contrast / 100;
  const double d = density / 100;
  Cube cube{kSize, {}};
  cube.data.resize(qsizetype(kSize) * kSize * kSize * 4);
  float* out = cube.data.data();
  for (int b = 0; b < kSize; ++b)
    for (int g = 0; g < kSize; ++g)
      for (int r = 0; r < kSize; ++r) {
        double c[3];
        const int idx[3] = {r, g, b};
        for (int i = 0; i < 3; ++i) c[i] = curve((idx[i] * 0.03125 - 0.435) * k + 0.435);
        double Y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        double chroma[3] = {c[0] - Y, c[1] - Y, c[2] - Y};
        if (d > 0) {
          const double m =
              std::max({std::abs(chroma[0]), std::abs(chroma[1]), std::abs(chroma[2])});
          Y *= 1 - 0.18 * d * std::min(2.2 * m, 1.0);
          for (double& ch : chroma) ch *= 1 + 0.35 * d;
        }
        double o[3] = {Y + chroma[0], Y + chroma[1], Y + chroma[2]};
        const double L = 0.2126 * o[0] + 0.7152 * o[1] + 0.0722 * o[2];
        if (L < 0.08)
          for (double& v : o) v = L + (v - L) * L / 0.08;
        if (L > 0.85) {
          const double f = std::max(1 - 0.6 * (L - 0.85) / 0.15, 0.0);
          for (double& v : o) v = L + (v - L) * f;
        }
        for (double v : o) *out++ = v > 0 ? float(std::min(v, 1.0)) : 0.0f;
        *out++ = 1.0f;
      }
  return cube;
}

std::shared_ptr<const Cube> cube(double contrast, double density) {
  const double qc = 5 * std::round(contrast / 5);
  const double qd = 5 * std::round(density / 5);
  const int key = int(qc) * 1000 + int(qd);
  FilmCache& c = filmCache();
  QMutexLocker lock(&c.lock);
  if (auto found = c.cubes.constFind(key); found != c.cubes.constEnd()) return *found;
  auto built = std::make_shared<const Cube>(build(qc, qd));
  if (c.cubes.size() > kMaxEntries) c.cubes.clear();
  c.cubes.insert(key, built);
  return built;
}

int count() {
  QMutexLocker lock(&filmCache().lock);
  return int(filmCache().cubes.size());
}

void clear() {
  QMutexLocker lock(&filmCache().lock);
  filmCache().cubes.clear();
}

}  // namespace FilmPrintCube
