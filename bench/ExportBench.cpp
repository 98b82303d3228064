// Export of the benchmark timeline through our pipeline, timed: three
// 1080p30 H.264 clips (A and B with a 1 s dissolve at their cut at 2.5 s,
// laid by the composition build; C 5–7 s) and a title over the last 3 s,
// written as H.264 MP4 at 1920 × 1080.
//
//   ExportBench <a.mp4> <b.mp4> <c.mp4> <preset> <out.mp4>
//
// Prints "qor <seconds>" (wall time of build and export). The x264 preset
// is the one given; the encoder and compositor use every processor this
// process may run on (taskset narrows it). bench/ExportBench.sh runs it
// beside the ffmpeg command and melt and prints the ratios.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Export/ExportJob.h"
#include "support/ExportTimeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) {
    std::fprintf(stderr, "usage: ExportBench a.mp4 b.mp4 c.mp4 preset out.mp4\n");
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  const auto path = [](const char* p) { return QString::fromLocal8Bit(p); };
  const ProjectState state = ExportTimeline::document(path(argv[1]), path(argv[2]), path(argv[3]));
  const CompositionBuilder::Built built = CompositionBuilder::buildNow(state, {true, true});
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
  input.end = 7;
  ExportControl control;
  if (const auto failure = ExportJob::run(input, control)) {
    std::fprintf(stderr, "export failed: %s\n", qPrintable(*failure));
    return 1;
  }
  std::printf("qor %.3f\n", double(clock.nsecsElapsed()) / 1e9);
  return 0;
}
