// Export of the benchmark timeline through our pipeline, timed: three
// 1080p30 H.264 clips (A and B of `span` seconds with a 1 s dissolve at
// their cut, laid by the composition build; C of `last` seconds after
// them) and a title over the last 3 s, written as H.264 MP4 at 1920 × 1080.
//
//   ExportBench <a.mp4> <b.mp4> <c.mp4> <preset> <out.mp4> [span last]
//
// span and last default to 2.5 and 2 (bench/support/ExportTimeline.h; A's
// and B's files must last span + 0.5 s). Prints "qor <seconds>" (wall time
// of build and export). The x264 preset is the one given; the encoder and
// compositor use every processor this process may run on (taskset narrows
// it). bench/ExportBench.sh runs it beside the ffmpeg command and melt,
// checks every output and prints the ratios. The title needs fonts, so the
// program is a GUI application, offscreen unless QT_QPA_PLATFORM says
// otherwise.
//
//   ExportBench memory <source> <out.mp4> [exports seconds from lines]
//
// The export's memory: `exports` (default 10) exports one after another
// through the application's Exporter (H.264 MP4 at `lines` 1080 or 720,
// default 1080, its own encoder settings) of `seconds` (default 10) of
// <source> from `from` (default 1800) on, each from a later place. Each
// output is checked first (ffprobe: 1920 × 1080 or 1280 × 720, every frame
// there, the sound's length); then it prints the
// export's peak resident memory (VmHWM, reset before each export), the
// resident memory once it ended (heap trimmed), and its speed in frames per
// second.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Export/ExportJob.h"
#include "Platform/ProcessMemory.h"
#include "support/ExportTimeline.h"
#include "support/ResidentMemory.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What ffprobe says is wrong with the export at `path`; empty when it holds
// `frames` pictures of `size` and about `seconds` of sound.
QString problemWith(const QString& path, QSize size, int64_t frames, double seconds) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"),
              {"-v", "error", "-count_frames", "-show_entries",
               "stream=codec_type,width,height,nb_read_frames,duration", "-of", "csv=p=0", path});
  if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
    return QStringLiteral("ffprobe failed");
  const QStringList lines =
      QString::fromLatin1(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  bool video = false, audio = false;
  for (const QString& line : lines) {
    const QStringList f = line.trimmed().split(',');
    if (f.value(0) == "video")
      video = f.value(1).toInt() == size.width() && f.value(2).toInt() == size.height() &&
              f.value(4).toLongLong() == frames;
    if (f.value(0) == "audio") audio = std::abs(f.value(1).toDouble() - seconds) < 0.05;
  }
  if (!video)
    return QStringLiteral("not %1 pictures of %2 x %3: %4")
        .arg(frames)
        .arg(size.width())
        .arg(size.height())
        .arg(lines.join("; "));
  if (!audio) return QStringLiteral("not %1 s of sound: %2").arg(seconds).arg(lines.join("; "));
  return {};
}

int exportMemory(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ExportBench memory source out.mp4 [exports seconds from lines]\n");
    return 2;
  }
  QStandardPaths::setTestModeEnabled(true);  // the exporter's remembered folders
  const QString source = QString::fromLocal8Bit(argv[2]);
  const QString out = QString::fromLocal8Bit(argv[3]);
  const int exports = argc > 4 ? std::atoi(argv[4]) : 10;
  const double seconds = argc > 5 ? std::atof(argv[5]) : 10.0;
  const double from = argc > 6 ? std::atof(argv[6]) : 1800.0;
  const int lines = argc > 7 ? std::atoi(argv[7]) : 1080;
  if (exports < 1 || !(seconds > 0) || !(from >= 0) || (lines != 1080 && lines != 720)) return 2;
  const Exporter::Resolution resolution =
      lines == 720 ? Exporter::Resolution::hd720 : Exporter::Resolution::hd1080;
  const QSize size = lines == 720 ? QSize(1280, 720) : QSize(1920, 1080);
  const int64_t frames = std::llround(seconds * 30);
  std::printf("export of %.0f s of %s at %dp, %d times\n", seconds, qPrintable(source), lines,
              exports);
  size_t worst = 0;
  for (int i = 0; i < exports; ++i) {
    ProjectState state;
    VideoClip clip;
    clip.sourceURL = QUrl::fromLocalFile(source);
    clip.sourceStart = from + i * seconds;
    clip.sourceDuration = seconds;
    state.clips.append(clip);
    QFile::remove(out);
    malloc_trim(0);
    ResidentMemory::resetPeak();
    QElapsedTimer clock;
    clock.start();
    Exporter exporter;
    const ExportOutcome outcome = QCoro::waitFor(exporter.exportProject(
        state, Exporter::Format::mp4H264, resolution, QUrl::fromLocalFile(out)));
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const size_t peak = ResidentMemory::peakResidentBytes();
    const size_t after = ResidentMemory::trimmedResidentBytes();
    if (!outcome.succeeded()) {
      std::fprintf(stderr, "export %d failed: %s\n", i + 1, qPrintable(outcome.error.value_or("")));
      return 1;
    }
    if (const QString problem = problemWith(out, size, frames, seconds); !problem.isEmpty()) {
      std::fprintf(stderr, "export %d is bad: %s\n", i + 1, qPrintable(problem));
      return 1;
    }
    worst = std::max(worst, peak);
    std::printf("export %d: peak %.0f MB, after %.0f MB, %.1f s (%.1f frames/s)\n", i + 1,
                double(peak) / 1e6, double(after) / 1e6, wall, double(frames) / wall);
    std::fflush(stdout);
  }
  std::printf("qor peak %.0f MB\n", double(worst) / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool memory = argc > 1 && std::strcmp(argv[1], "memory") == 0;
  if (memory) ProcessMemory::limitHeapArenas();  // as the application does, before any thread
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  if (memory) return exportMemory(argc, argv);
  if (argc != 6 && argc != 8) {
    std::fprintf(stderr, "usage: ExportBench a.mp4 b.mp4 c.mp4 preset out.mp4 [span last]\n");
    return 2;
  }
  const double span = argc == 8 ? std::atof(argv[6]) : 2.5;
  const double last = argc == 8 ? std::atof(argv[7]) : 2.0;
  if (!(span >= 1.5) || !(last >= 0.5)) {
    std::fprintf(stderr, "span must be at least 1.5 s and last at least 0.5 s\n");
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  const auto path = [](const char* p) { return QString::fromLocal8Bit(p); };
  const ProjectState state =
      ExportTimeline::document(path(argv[1]), path(argv[2]), path(argv[3]), span, last);
  const CompositionBuilder::Built built = CompositionBuilder::buildNow(state, {true, true});
  if (!built.unreadableFiles.isEmpty()) {
    std::fprintf(stderr, "unreadable: %s\n", qPrintable(built.unreadableFiles.join(", ")));
    return 1;
  }
  ExportJobInput input;
  input.path = QString::fromLocal8Bit(argv[5]);
  input.settings.container = MovieContainer::mp4;
  input.settings.video = MovieVideoSettings{};
  input.settings.video->preset = QString::fromLatin1(argv[4]);
  input.settings.video->crf = 16;
  input.settings.video->threads = 0;
  input.composition = built.composition;
  input.video =
      CompositionBuilder::makeVideoComposition(built.layers, state, QSize(1920, 1080), true);
  input.start = 0;
  input.end = ExportTimeline::totalSeconds(span, last);
  ExportControl control;
  if (const auto failure = ExportJob::run(input, control)) {
    std::fprintf(stderr, "export failed: %s\n", qPrintable(*failure));
    return 1;
  }
  std::printf("qor %.3f\n", double(clock.nsecsElapsed()) / 1e9);
  return 0;
}
