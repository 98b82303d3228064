#pragma once
// Baking web layers: the render loop that turns one job into a movie, and
// the scheduling around it (one bake per key, the failure memory, the
// "WebMotionBaker.didBake" notice).
//
// Render loop: pages (1 to 3, by processor count) load the document one
// after the other; frames are seeked, captured (lossless PNG, compressed
// for speed) and measured in batches of one frame per page. The captures
// are decoded and appended strictly in frame order to a partial movie
// "<key>-<8 hex>.partial.mov" on threads of their own while the pages
// capture the next batch (at most one batch waits); the midpoint frame
// writes the framing sidecar, the end the elements sidecar; then the
// partial movie is moved to "<key>.mov". The deadline max(12 × duration,
// 120) s is checked before every batch, and each protocol call is limited
// to the time left; a page that stops answering ends the bake with the
// time-out text and its browser killed. A failed bake removes its partial
// movie and framing sidecar.
//
// Scheduling: bake() joins a bake already running for the key. The
// renderer's requestBake() starts nothing for a key that is baking, and
// retries a failed key only after 60 s, at most three times in a process;
// bakeAll() (the agent, the exporter) always bakes again.
//
// Thread contract: everything runs on the main thread, except
// requestBake(), which may be called from any thread and hops there, and
// the decoding and writing of frames, on the bake's own threads.
// running and failure bookkeeping live on the main thread without locks.

#include "Engine/Model/MotionSpec.h"
#include "Engine/WebMotion/BakeError.h"
#include "Engine/WebMotion/WebMotionBaker.h"
#include "Engine/WebMotion/WebPage.h"

#include <QSizeF>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace WebMotionBaker {

// A fraction 0…1; called on the main thread.
using Progress = std::function<void(double)>;

// "WebMotionBaker.didBake", posted on the NotificationHub with the movie's
// path (a QUrl) as payload.
QString didBakeNotification();

// min(3, max(1, processors / 3)).
int workerCount(int processors);
// max(12 × duration, 120) seconds.
double timeLimit(double duration);
// The time-out's milliseconds per frame: elapsed × 1000 / max(1, frames).
int perFrameMs(double elapsedSeconds, int framesDone);

// Where a bake's time went, summed over its frames (pages work side by
// side, so the sum can exceed the wall time). For benchmarks.
struct RenderTimes {
  double seekMs = 0;
  double captureMs = 0;  // the screenshot, encoded, through the pipe
  double measureMs = 0;  // the marked elements' boxes
  double decodeMs = 0;   // the capture's decode (its own thread)
  double encodeMs = 0;   // the writer, its finish included (its own thread)
};

struct RenderLimits {
  std::optional<double> timeLimitSeconds;  // none: timeLimit(duration)
  std::optional<int> workers;              // none: workerCount(processors)
  RenderTimes* times = nullptr;            // filled in when set (main thread)
};

// One job to a finished movie's path (the renderer's and the agent's
// shared door is bake()).
QCoro::Task<BakeResult<QString>> render(Job job, AssetURLProvider assets, Progress progress,
                                        RenderLimits limits = {});

// The movie of `job`: at once when it exists, the running bake's result
// when one runs for the key, else a new bake. Posts didBake on success.
QCoro::Task<BakeResult<QString>> bake(Job job, AssetURLProvider assets, Progress progress,
                                      RenderLimits limits = {});

// The jobs of every web layer, depth first (a group's childDurationSec
// replacing the clip duration for its children), one per key.
QList<Job> webJobs(const QList<MotionLayer>& layers, QSizeF canvas, double clipDuration);

// Bakes every web layer of `spec`; one line per layer that failed ("web
// layer could not be baked: …") or has a framing note.
QCoro::Task<QStringList> bakeAll(MotionSpec spec, QSizeF canvas, AssetURLProvider assets,
                                 Progress progress);

// The renderer's request: starts a bake in the background and returns.
void requestBake(const MotionLayer& layer, QSize canvas, double clipDuration,
                 AssetURLProvider assets);

// Whether a bake runs for `key`, and the last failure's text (main thread).
bool isBaking(const QString& key);
std::optional<QString> failure(const QString& key);
// How often the renderer's requests have retried `key` after it failed.
int retries(const QString& key);

// The monotonic clock (seconds) of the retry delay; tests set a fake one.
// None: Uptime::now().
void setClockForTests(std::function<double()> clock);

// Removes partial movies older than a day from the folder. The first bake
// of a process calls it, so what killed bakes left goes at launch.
void removeStalePartials();

}  // namespace WebMotionBaker
