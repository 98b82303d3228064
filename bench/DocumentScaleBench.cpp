// The realistic document at 2,000 and 20,000 items outside the edits: what
// 100 one-clip undo snapshots hold, autosave encoding, and opening a saved
// project. Targets: 100 snapshots at 20,000 items add under 50 MB;
// encoding under 50 ms at 2,000 and under 500 ms at 20,000; opening 20,000
// items under 1 s.

#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/ProjectTextParse.h"
#include "Platform/Json.h"
#include "support/RealisticDocument.h"
#include "support/ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

namespace {

using ResidentMemory::trimmedResidentBytes;

// 100 one-clip edits, each recorded: the resident memory the history adds
// (each iteration's figure alike; "history_MB" is the last).
void BM_HundredOneClipSnapshots(benchmark::State& state) {
  const int items = int(state.range(0));
  const ProjectState document = RealisticDocument::make(items);
  double addedMB = 0;
  for (auto _ : state) {
    ProjectStore store;
    store.load(document);
    const size_t before = trimmedResidentBytes();
    const QList<VideoClip>& clips = store.state().clips;
    for (int i = 0; i < ProjectStore::kMaxSnapshots; ++i)
      EditorOps::toggleMute(clips.at((i * 97) % clips.size()).id, store);
    if (store.undoStack().size() != ProjectStore::kMaxSnapshots) {
      state.SkipWithError("an edit was not recorded");
      break;
    }
    addedMB = double(trimmedResidentBytes() - before) / 1e6;
  }
  state.counters["history_MB"] = addedMB;
}
BENCHMARK(BM_HundredOneClipSnapshots)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The bytes an autosave writes, from the document value.
void BM_AutosaveEncoding(benchmark::State& state) {
  const ProjectState document = RealisticDocument::make(int(state.range(0)));
  // Before the time counts: the text is the document writer's (the
  // QJsonDocument route) and reads back as the document.
  const QByteArray written = ProjectFile::encode(document);
  if (written != ProjectFile::encode(document.toJson())) {
    state.SkipWithError("the encoded text is not the document writer's");
    return;
  }
  if (!(ProjectState::fromJson(JsonReader(ProjectFile::decodeEnvelope(written))) == document)) {
    state.SkipWithError("the encoded text does not read back as the document");
    return;
  }
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray text = ProjectFile::encode(document);
    bytes = text.size();
    benchmark::DoNotOptimize(text.constData());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_AutosaveEncoding)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Reading and decoding a saved project file.
void BM_OpenProject(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/Large.qor");
  ProjectVersions versions;
  const ProjectState document = RealisticDocument::make(int(state.range(0)));
  ProjectFile::save(document, path, versions);
  // Before the time counts: the file opens as the document saved.
  if (!(ProjectFile::load(path).state == document)) {
    state.SkipWithError("the opened document is not the one saved");
    return;
  }
  for (auto _ : state) {
    const ProjectFile::Loaded opened = ProjectFile::load(path);
    benchmark::DoNotOptimize(opened.state.clips.size());
  }
}
BENCHMARK(BM_OpenProject)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The share of opening that is Qt's JSON reader alone: the saved bytes
// parsed into a document tree, nothing decoded.
void BM_OpenProjectParseOnly(benchmark::State& state) {
  const QByteArray text = ProjectFile::encode(RealisticDocument::make(int(state.range(0))));
  for (auto _ : state) {
    const QJsonDocument parsed = QJsonDocument::fromJson(text);
    benchmark::DoNotOptimize(parsed.isObject());
  }
  state.counters["MB_per_s"] =
      benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenProjectParseOnly)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The parse that opening uses: the record lists in runs on as many threads
// as the process may use, the rest beside them.
void BM_OpenProjectParseInRuns(benchmark::State& state) {
  const QByteArray text = ProjectFile::encode(RealisticDocument::make(int(state.range(0))));
  for (auto _ : state) {
    QJsonParseError error{};
    const QJsonDocument parsed = ProjectTextParse::parse(text, &error, QThread::idealThreadCount());
    benchmark::DoNotOptimize(parsed.isObject());
  }
  state.counters["MB_per_s"] =
      benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenProjectParseInRuns)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
