#include "Engine/Model/Timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Timecode {

namespace {

// Past this a double no longer holds frame fractions; also keeps the whole
// seconds inside int64 (about 3 million years).
constexpr double kLongest = 1e14;

}  // namespace

QString format(double seconds, int fps) {
  const double time = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongest) : 0.0;
  const double whole = std::floor(time);
  const auto s = static_cast<std::int64_t>(whole);
  std::int64_t frames = 0;
  if (fps >= 1) {
    frames = static_cast<std::int64_t>(std::floor(fps * (time - whole)));
    frames = std::clamp<std::int64_t>(frames, 0, fps - 1);
  }
  const std::int64_t minutes = (s % 3600) / 60;
  const std::int64_t secs = s % 60;
  auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (s < 3600) return QStringLiteral("%1:%2:%3").arg(minutes).arg(two(secs), two(frames));
  return QStringLiteral("%1:%2:%3:%4").arg(s / 3600).arg(two(minutes), two(secs), two(frames));
}

}  // namespace Timecode
