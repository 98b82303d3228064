#pragma once
// The motion warm-up: the motion clips near the playhead are drawn once on a
// background thread and the frames thrown away, so the renderer's caches
// (video stills, and the painters' rasters) hold them before playback or
// the paused preview reaches them.
//
// Window: the clips whose timeline span meets [playhead − kBehind,
// playhead + kAhead] seconds (2 s behind, 10 s ahead), nearest first (a clip
// under the playhead is at distance 0, ties in document order), at most
// kMaxClips of them. Each clip is drawn at min(0.25, duration / 2) s, or
// 0.1 s when it is shorter than 0.2 s, not exact, on the project's canvas,
// with the library's assets by id (the first of a repeated id wins).
//
// The warm set: what the warm-up drew is remembered per clip with its
// bytes (the pixel bytes of the distinct layer rasters the painters handed
// back), bounded by kCacheBytes, least recently used out first. A warm-up
// stops drawing once the window's clips hold the bound, so a window of many
// large titles does not push its own nearest ones out. The pixels live in
// the renderer's raster caches (their own byte bounds and LRU): the warm set
// decides what is drawn ahead, it holds no pixels itself.
//
// When it runs: a change of the motion clips forgets the warm set and warms
// the window again; the playhead moving kStep seconds or more from where
// the window was last laid lays it anew, drops the clips that left it from
// the warm set and draws only those not warm yet. Either cancels the running
// warm-up between two clips. An unchanged set at the same place starts
// nothing.
//
// Thread contract: warm() and follow() on the main thread only; the drawing
// runs on the warm-up's own thread ("com.qor.video.motion.warm", one thread,
// low priority) and touches only its captured values, the renderer and the
// warm set (under its own lock).

#include "Engine/Model/ProjectState.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

#include <QList>
#include <QSize>
#include <QUuid>

#include <functional>

namespace MotionWarmUp {

inline constexpr int kMaxClips = 200;
inline constexpr double kBehind = 2.0;  // seconds before the playhead
inline constexpr double kAhead = 10.0;  // seconds after it
inline constexpr double kStep = 1.0;    // playhead move that lays the window anew
inline constexpr qint64 kCacheBytes = 32LL << 20;

// The clip time a clip of `duration` seconds is drawn at.
double warmTime(double duration);

// The indexes into `motions` of the clips to warm for a playhead at
// `playhead` seconds, in drawing order (see Window above).
QList<int> neighbourhood(const RecordList<MotionClip>& motions, double playhead);

// Starts a warm-up of `state`'s motion clips near `playhead` unless they
// equal the last ones warmed (then it follows the playhead).
void warm(const ProjectState& state, double playhead);
// The playhead is at `playhead` seconds: warms its neighbourhood once it
// moved kStep or more from the last one.
void follow(double playhead);

// The clips in the warm set, least recently used first, and their bytes.
QList<QUuid> warmClips();
qint64 warmBytes();

// Tests: how a clip is drawn, answering the bytes it left in the caches
// (default: MotionRenderer::image, the image discarded); waits until the
// running warm-up ends; forgets the clips last warmed and the warm set.
using Draw = std::function<qint64(const MotionSpec& spec, double at, QSize canvas,
                                  const MotionRenderer::AssetURLProvider& assetURL)>;
void setDraw(Draw draw);
void waitForDone();
void reset();

}  // namespace MotionWarmUp
