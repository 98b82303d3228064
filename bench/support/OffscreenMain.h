#pragma once
// The main of a benchmark that needs a Qt application (text needs fonts,
// views need widgets): offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace OffscreenMain {

template <class Application>
int run(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace OffscreenMain
