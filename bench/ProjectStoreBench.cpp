// Undo snapshots of large documents, and saving a document just past the
// size where the project file turns compact.

#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "support/ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

namespace {

VideoClip clipNumber(int i) {
  VideoClip c;
  c.name = QStringLiteral("Shot %1").arg(i);
  c.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Videos/shot %1.mov").arg(i % 200));
  c.sourceDuration = 2;
  c.timelineStart = i * 2.0;
  c.track = i % 4;
  return c;
}

// `items` items: four fifths video clips, one fifth audio clips.
ProjectState documentOf(int items) {
  ProjectState s;
  const int videos = items * 4 / 5;
  for (int i = 0; i < videos; ++i) s.clips.append(clipNumber(i));
  for (int i = videos; i < items; ++i) {
    AudioClip a;
    a.name = QStringLiteral("Sound %1").arg(i);
    a.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Music/sound %1.wav").arg(i % 50));
    a.sourceDuration = 2;
    a.timelineStart = i * 2.0;
    s.audio.append(a);
  }
  return s;
}

using ResidentMemory::trimmedResidentBytes;

// One edit of one clip (the whole clip list detaches from the snapshot),
// then its undo. The counters report the resident memory the document
// takes and the memory held once 100 snapshots of such edits are on the
// undo stack.
void BM_MutateUndo(benchmark::State& state) {
  const int items = int(state.range(0));
  const size_t before = trimmedResidentBytes();
  ProjectStore store;
  store.load(documentOf(items));
  const size_t loaded = trimmedResidentBytes();
  int step = 0;
  for (auto _ : state) {
    store.mutate([&](ProjectState& s) { s.clips[step % s.clips.size()].timelineStart += 0.5; });
    store.undo();
    ++step;
  }
  for (int i = 0; i < ProjectStore::kMaxSnapshots; ++i)
    store.mutate([&](ProjectState& s) { s.clips[i % s.clips.size()].timelineStart += 0.5; });
  state.counters["document_MB"] = double(loaded - before) / 1e6;
  state.counters["history_MB"] = double(trimmedResidentBytes() - loaded) / 1e6;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutateUndo)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A document whose indented text is just over 1,000,000 bytes, saved (and so
// written compact) to a real file, synced, with its folder.
void BM_SaveJustAboveCompactLimit(benchmark::State& state) {
  ProjectState doc;
  int i = 0;
  while (QJsonDocument(QJsonObject{{"state", doc.toJson()}, {"version", 1}}).toJson().size() <=
         1'000'000) {
    for (int k = 0; k < 20; ++k) doc.clips.append(clipNumber(i++));
  }
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/Large.qor");
  ProjectVersions versions;
  for (auto _ : state) ProjectFile::save(doc, path, versions);
  state.counters["clips"] = double(doc.clips.size());
  state.counters["file_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_SaveJustAboveCompactLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
