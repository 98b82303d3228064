#include "Engine/Effects/CameraLogCurves.h"

#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <map>

namespace CameraLogCurves {
namespace {

constexpr std::array<const char*, 7> kDisplayNames = {"V-Log", "S-Log3", "C-Log3", "LogC3",
                                                      "LogC4", "N-Log",  "D-Log"};

constexpr std::array<Matrix, 7> kGamuts = {{
    {1.806576, -0.695697, -0.110879, -0.17009, 1.305955, -0.135865, -0.024557, -0.184105, 1.208662},
    {1.6269474, -0.5401385, -0.0868088, -0.1785155, 1.4179409, -0.2394254, -0.0444361, -0.1959199,
     1.240356},
    {1.4989, -0.4092, -0.0897, -0.1495, 1.3606, -0.2111, -0.0175, -0.1926, 1.2101},
    {1.617523, -0.537287, -0.080237, -0.070573, 1.334613, -0.26404, -0.021102, -0.226954, 1.248056},
    {1.4562, -0.3562, -0.1, -0.0851, 1.278, -0.1929, 0.0059, -0.13, 1.1241},
    {1.6605, -0.5876, -0.0728, -0.1246, 1.1329, -0.0083, -0.0182, -0.1006, 1.1187},
    {1.7256, -0.5876, -0.138, -0.1521, 1.3369, -0.1848, -0.0144, -0.1443, 1.1587},
}};

struct Cubes {
  QMutex lock;
  std::map<CameraLog, CubeLUT::LUT> built;  // entries never move or change
};

Cubes& cubes() {
  static Cubes c;
  return c;
}

float unitFloat(double v) { return v > 0 ? float(std::min(v, 1.0)) : 0.0f; }

}  // namespace

QString displayName(CameraLog log) { return QLatin1String(kDisplayNames[size_t(log)]); }

std::optional<CameraLog> named(const QString& name) {
  QString key = name.toLower();
  key.remove(QLatin1Char('-'));
  key.remove(QLatin1Char(' '));
  for (CameraLog log : kAll)
    if (cameraLogRawValue(log).toLower() == key) return log;
  for (CameraLog log : kAll)
    if (displayName(log).toLower().remove(QLatin1Char('-')) == key) return log;
  return std::nullopt;
}

double toLinear(CameraLog log, double x) {
  const double c = 1023 * x;
  switch (log) {
    case CameraLog::vlog:
      return x < 0.181 ? (x - 0.125) / 5.6 : std::pow(10, (x - 0.598206) / 0.241514) - 0.00873;
    case CameraLog::slog3:
      return x >= 171.2102946929 / 1023 ? std::pow(10, (c - 420) / 261.5) * 0.19 - 0.01
                                        : (c - 95) * 0.01125 / (171.2102946929 - 95);
    case CameraLog::clog3:
      if (x < 0.097465473) return (std::pow(10, (0.12783901 - x) / 0.36726845) - 1) / -14.98325;
      if (x <= 0.15277891) return (x - 0.12512219) / 1.9754798;
      return (std::pow(10, (x - 0.12240537) / 0.36726845) - 1) / 14.98325;
    case CameraLog::logC3:
      return x > 0.149657834105 ? (std::pow(10, (x - 0.385537) / 0.24719) - 0.052272) / 5.555556
                                : (x - 0.092809) / 5.367655;
    case CameraLog::logC4:
      return x >= 0 ? (std::pow(2, (x - 0.09286412512218964) / 0.9071358748778103 * 14 + 6) - 64) /
                          2231.8263090676883
                    : x * 0.1135972086105891 - 0.01805699611991131;
    case CameraLog::nlog:
      return c < 452 ? std::pow(c / 650, 3) - 0.0075 : std::exp((c - 619) / 150);
    case CameraLog::dlog:
      return x <= 0.14 ? (x - 0.0929) / 6.025
                       : (std::pow(10, (x - 0.584555) / 0.256663) - 0.0108) / 0.9892;
  }
  return x;
}

const Matrix& gamut(CameraLog log) { return kGamuts[size_t(log)]; }

double display(double v) {
  if (!(v > 0)) return 0;
  if (v > 0.75) v = 0.75 + 0.25 * (1 - std::exp(-4 * 0.85 * (v - 0.75)));
  const double out = v < 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099;
  return std::min(out, 1.0);
}

Triple convert(CameraLog log, const Triple& code) {
  const Triple lin{toLinear(log, code[0]), toLinear(log, code[1]), toLinear(log, code[2])};
  const Matrix& m = gamut(log);
  Triple out{};
  for (size_t row = 0; row < 3; ++row)
    out[row] = display(m[row * 3] * lin[0] + m[row * 3 + 1] * lin[1] + m[row * 3 + 2] * lin[2]);
  return out;
}

const CubeLUT::LUT& cube(CameraLog log) {
  Cubes& c = cubes();
  QMutexLocker lock(&c.lock);
  if (auto found = c.built.find(log); found != c.built.end()) return found->second;
  constexpr int kSize = 33;
  CubeLUT::LUT lut{QStringLiteral("camera:") + cameraLogRawValue(log), kSize, {}, true};
  lut.data.resize(qsizetype(kSize) * kSize * kSize * 4);
  float* out = lut.data.data();
  for (int b = 0; b < kSize; ++b)
    for (int g = 0; g < kSize; ++g)
      for (int r = 0; r < kSize; ++r) {
        const Triple v = convert(log, {r * 0.03125, g * 0.03125, b * 0.03125});
        *out++ = unitFloat(v[0]);
        *out++ = unitFloat(v[1]);
        *out++ = unitFloat(v[2]);
        *out++ = 1.0f;
      }
  return c.built.emplace(log, std::move(lut)).first->second;
}

int cubesBuilt() {
  QMutexLocker lock(&cubes().lock);
  return int(cubes().built.size());
}

}  // namespace CameraLogCurves
