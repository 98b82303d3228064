#pragma once
// Media for the live-preview tests, made with ffmpeg once per test process,
// and reference pictures decoded by the ffmpeg command.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

namespace PreviewFixtures {

// "gop250.mp4": 12 s of testsrc2 at 25 fps, 160×120 H.264, a keyframe every
// 250 pictures (at 0 s and 10 s only), 3 B-frames. Empty when ffmpeg failed.
QString longGop();
// "gop25.mp4": the same pictures for 6 s, a keyframe every second.
QString shortGop();
inline constexpr QSize kLongGopSize{160, 120};

// "rate-<num>-<den>.mp4": 3 s at num/den pictures per second, 64×48 H.264,
// a keyframe every second, 2 B-frames; every picture a flat grey of its own
// (16 + 7n mod 220 for picture n), so neighbours never look alike. Empty
// when ffmpeg failed.
QString atRate(int num, int den);
inline constexpr QSize kAtRateSize{64, 48};
inline constexpr double kLongGopRate = 25.0;

// The luma plane of every picture of `file` as the ffmpeg command decodes
// it, in presentation order (width × height bytes each).
QList<QByteArray> referenceLuma(const QString& file, QSize size);

// Polls `done` (letting queued events run) until it holds; `seconds` only
// guards against a hang (TestSupport::waitUntil); returns its last answer.
bool waitFor(const std::function<bool()>& done, double seconds = 20.0);

}  // namespace PreviewFixtures
