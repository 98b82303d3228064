#include "Engine/Model/Timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Timecode {

namespace {

// Past this a double no longer holds frame fractions; also keeps the whole
// seconds inside int64 (about 3 million years).
constexpr double kLongest = 1e14;

// A time within this many frames before a frame's start reads as that
// frame: the double nearest k / fps, or fps times its fraction, often lies
// just below the exact value (94 / 30 s gave 3.99999... frames into second
// 3), and flooring it would show frame k - 1. The same slack as the frame
// grid's frameAt(), so the text names the frame the preview and the export
// show there.
constexpr double kFrameSlack = 1e-6;

}  // namespace

QString format(double seconds, int fps) {
  const double time = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongest) : 0.0;
  const double whole = std::floor(time);
  auto s = static_cast<std::int64_t>(whole);
  std::int64_t frames = 0;
  if (fps >= 1) {
    const double inFrames = double(fps) * (time - whole);
    frames = static_cast<std::int64_t>(std::floor(inFrames));
    if (inFrames - double(frames) >= 1 - kFrameSlack) ++frames;
    if (frames >= fps) {
      // Only a time within the slack of the next second gets here (59.999 s
      // at 30 fps is 1799.97 frames, still frame 29 of second 59).
      ++s;
      frames = 0;
    }
    frames = std::clamp<std::int64_t>(frames, 0, fps - 1);
  }
  const std::int64_t minutes = (s % 3600) / 60;
  const std::int64_t secs = s % 60;
  auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (s < 3600) return QStringLiteral("%1:%2:%3").arg(minutes).arg(two(secs), two(frames));
  return QStringLiteral("%1:%2:%3:%4").arg(s / 3600).arg(two(minutes), two(secs), two(frames));
}

}  // namespace Timecode
