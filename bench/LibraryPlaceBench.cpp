// One library placement (a click at the playhead, whose spot is taken, and
// a drop into a gap that must move) and its undo on the realistic document
// of 20,000 items. Each iteration places, checks the clip landed where the
// rule says and that the document's size grew by it, then undoes. Goal:
// under 5 ms an iteration.

#include "Engine/Library/LibraryPlacement.h"
#include "Engine/Project/ProjectStore.h"
#include "support/RealisticDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

MediaAsset movie() {
  MediaAsset a;
  a.name = QStringLiteral("library shot");
  a.url = QUrl::fromLocalFile(QStringLiteral("/media/library-shot.mov"));
  a.duration = 6;
  return a;
}

void placeAndUndo(benchmark::State& state, bool atPlayhead) {
  const int items = int(state.range(0));
  ProjectStore store;
  store.load(RealisticDocument::make(items));
  const RealisticDocument::Targets targets = RealisticDocument::targetsIn(store.state());
  const double end = LibraryPlacement::endOfPicture(store.state());
  const MediaAsset asset = movie();
  const qsizetype clips = store.state().clips.size();
  const auto where = atPlayhead ? LibraryPlacement::Where::playhead(targets.middleTime)
                                : LibraryPlacement::Where::spot(targets.middleTime, 1);
  for (auto _ : state) {
    const auto outcome = LibraryPlacement::place(asset, std::nullopt, where, store);
    if (!outcome || outcome->refused || store.state().clips.size() != clips + 1) {
      state.SkipWithError("the placement did not land");
      break;
    }
    const VideoClip& placed = store.state().clips.at(clips);
    if (placed.id != outcome->clipID || (atPlayhead && placed.timelineStart != end) ||
        (!atPlayhead && !outcome->notice)) {
      state.SkipWithError("the clip is not where the rule puts it");
      break;
    }
    store.undo();
    benchmark::DoNotOptimize(store.state().clips.size());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PlaceAtPlayhead(benchmark::State& state) { placeAndUndo(state, true); }
void BM_PlaceDropped(benchmark::State& state) { placeAndUndo(state, false); }

BENCHMARK(BM_PlaceAtPlayhead)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceDropped)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the store checks it runs on the main thread
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
