// Export of the benchmark timeline through our pipeline, timed: three
// 1080p30 H.264 clips (A 0–3 s, B 2–5 s dissolving in over 2–3 s, C 5–7 s)
// and a title over the last 3 s, written as H.264 MP4 at 1920 × 1080.
//
//   ExportBench <a.mp4> <b.mp4> <c.mp4> <preset> <out.mp4>
//
// Prints "qor <seconds>" (wall time of build and export). The x264 preset
// is the one given; the encoder and compositor use every processor this
// process may run on (taskset narrows it). bench/ExportBench.sh runs it
// beside the ffmpeg command and melt and prints the ratios.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Export/ExportJob.h"
#include "Platform/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) {
    std::fprintf(stderr, "usage: ExportBench a.mp4 b.mp4 c.mp4 preset out.mp4\n");
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  auto video = [](const char* path, double at, double seconds, qint64 track) {
    VideoClip v;
    v.sourceURL = QUrl::fromLocalFile(QString::fromLocal8Bit(path));
    v.timelineStart = at;
    v.sourceDuration = seconds;
    v.track = track;
    return v;
  };
  ProjectState state;
  const VideoClip b = video(argv[2], 2, 3, 1);
  state.clips = {video(argv[1], 0, 3, 0), b, video(argv[3], 5, 2, 0)};
  MotionClip title;
  title.spec = MotionSpec::fromJson(JsonReader(QJsonObject{
      {"durationSeconds", 3},
      {"background", "transparent"},
      {"layers", QJsonArray{QJsonObject{{"kind", "text"}, {"text", "The benchmark"}}}}}));
  title.timelineStart = 4;
  title.track = 2;
  state.motions = {title};
  state.videoTrackCount = 3;

  const CompositionBuilder::Built built = CompositionBuilder::buildNow(state, {true, true});
  QList<CompositionBuilder::PlacedLayer> layers;
  for (const auto& l : built.layers) {
    if (l.clipID != b.id) {
      layers.append(l);
      continue;
    }
    auto fade = l;
    fade.end = 3;
    fade.opacityRamp = CompositionBuilder::OpacityRamp{0, 1};
    auto rest = l;
    rest.start = 3;
    rest.sourceStart = 1;
    layers << fade << rest;
  }
  ExportJobInput input;
  input.path = QString::fromLocal8Bit(argv[5]);
  input.settings.container = MovieContainer::mp4;
  input.settings.video = MovieVideoSettings{};
  input.settings.video->preset = QString::fromLatin1(argv[4]);
  input.settings.video->crf = 16;
  input.settings.video->threads = 0;
  input.composition = built.composition;
  input.video = CompositionBuilder::makeVideoComposition(layers, state, QSize(1920, 1080), true);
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
