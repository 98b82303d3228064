#pragma once
// The benchmark timeline's sources and its reference: two generated 1080p30
// H.264 files of 3 s (kept in the temporary folder between runs) and the
// ffmpeg command's own filtergraph over them (a dissolve across the whole
// run and a text layer), which the composer and the preview are measured
// against. Shared by ComposerBench and PreviewBench.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Model/TextOverlay.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <benchmark/benchmark.h>
#include <sched.h>

namespace ComposeSources {

inline constexpr int kFrames = 90;

// Paths of the two sources, made on first use; empty when ffmpeg failed.
QString first();
QString second();

// The white title centred over the whole run, as the filtergraph's drawtext
// draws it: an old document's text overlay as its load turns it into a
// motion clip.
MotionClip title();

// Binds this process (and children started afterwards) to the first
// `cores` of the cores it may use; 0 means all of them. Returns the
// previous set, for restoreCores().
cpu_set_t bindCores(int cores);
void restoreCores(const cpu_set_t& before);

// What one run of the filtergraph reported with -benchmark: the frames of
// its last progress line and its real time from setting up the decoders to
// the end ("rtime": without the process's start and the opening of the
// inputs). Nullopt when either is missing from the log.
struct GraphRun {
  int frames = 0;
  double seconds = 0;
};
std::optional<GraphRun> parseGraphRun(const QByteArray& log);

// Benchmark body (register with UseManualTime): the ffmpeg command's
// filtergraph over the sources, on state.range(0) cores (0 = all: "-threads
// 0" for each input, the filtergraph and the output); each iteration's time
// is the run's own "rtime", checked to cover kFrames frames. Reports "fps".
void ffmpegGraph(benchmark::State& state);

// A path in the benchmarks' temporary folder, which is made on first use.
QString outPath(const char* name);

// One export of the first 3 s of `built` (a `project` built for export)
// at `canvas` through the export job (H.264 ultrafast, crf 18, the motion
// renderer hooked into the composer) into `path`: its seconds from the
// job's start to its last frame written, or nullopt when it failed or the
// file does not probe to kFrames frames.
std::optional<double> exportOnce(const CompositionBuilder::Built& built,
                                 const ProjectState& project, QSize canvas, const QString& path);

// The peak signal-to-noise ratio in dB of the red, green and blue of two
// pictures of one size (infinity when they are the same); nullopt when the
// sizes differ or either is null.
std::optional<double> psnr(const QImage& a, const QImage& b);

// Benchmark body (register with UseManualTime): ours beside the ffmpeg
// command in every round. Each iteration is one round on state.range(0)
// cores (0 = all): an export of `project` through exportOnce() into
// `name` (after `beforeRun`, which clears what every run must redo) and
// one run of ffmpeg with `peerArgs` (given "-benchmark", writing `peerName`
// last), ours first in even rounds and the peer first in odd ones. A round
// counts only when both files hold kFrames frames and their pictures at
// `compareAt` seconds are within `minDb` of each other (PSNR); its time is
// ours. Counters: the ratio of the peer's time to ours per round
// ("ratioMin", "ratioMedian", "ratioMax": ≥ 1 means ours is as fast), each
// side's frames per second, the lowest PSNR and the load average.
void pairedExport(benchmark::State& state, const ProjectState& project, QSize canvas,
                  const char* name, const std::function<void()>& beforeRun,
                  const QStringList& peerArgs, const char* peerName, double compareAt,
                  double minDb);

}  // namespace ComposeSources
