#pragma once
// What many benchmarks set up alike: the load-average label their results
// carry (a figure taken on a busy machine says so), media files made once by
// the ffmpeg command and kept between runs, and the documents of graded
// shots cut from the 60-second colour footage.

#include "Engine/Model/ProjectState.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace BenchMedia {

// "load 1.20 0.98 0.75": the three load averages of /proc/loadavg, or
// "load ?" when it cannot be read.
std::string loadLabel();

// The folder the benchmarks keep their media in between runs.
QString folder();

// The file `name` in folder(), made by ffmpeg from `args` (inputs and
// options, the output file left out) when it is not there yet. It is written
// under a partial name and renamed once complete, so an interrupted run
// makes it again. Empty when ffmpeg failed or took more than `timeoutMs`.
QString madeOnce(const QString& name, const QStringList& args, int timeoutMs = 600000);

// 60 seconds of 1080p at 30 fps, H.264 with a keyframe every 2 s: the colour
// benchmarks' footage ("colour-60s-1080p.mp4").
QString colourFootage();

// `count` six-second clips of `file` (60 seconds long, in the library as
// "bars") end to end, clip i taken from six-second piece (i × stride) mod 9,
// so that neighbours come from different parts of the file.
ProjectState shotsOf(const QString& file, int count, int stride);

// The ffmpeg command decoding `file` once to nothing ("-f null -", with
// "-benchmark"): its own wall time and the frames it reported decoding.
// nullopt when it failed or reported no time.
struct NullDecode {
  double seconds = 0;
  qint64 frames = 0;
};
std::optional<NullDecode> ffmpegDecode(const QString& file);

}  // namespace BenchMedia
