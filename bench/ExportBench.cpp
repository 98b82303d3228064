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

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Export/ExportJob.h"
#include "support/ExportTimeline.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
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
