// assemble_cut at a user's largest project: 100 spans of one interview laid
// as V1 of the 20,000-item realistic document (mode "replace": the old V1
// and its linked sound go first), beside the least edit a tool can make on
// the same document, one `EditTools::Edit::apply` adding a single clip.
// Both are timed the same way, in the same run, from a freshly loaded
// store; each iteration checks its result before it counts (100 clips on
// V1 with their sound and one undo step; the one clip and one undo step).
// Speech snapping is on in the agent's call: the interview has no cached
// transcript, so every edge asks the speech guard and stays; the same call
// without snapping times the edit alone, and one in mode "append" keeps
// V1. Goal: ours at most twice the single-clip edit. Load average in the
// label.

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"
#include "support/RealisticDocument.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kItems = 20000;
constexpr int kSpans = 100;

MediaAsset interview() {
  MediaAsset a;
  a.name = QStringLiteral("interview");
  a.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/bench/interview.mov"));
  a.duration = 3600;
  return a;
}

// The document with the interview in its library.
const ProjectState& document() {
  static const ProjectState d = [] {
    ProjectState s = RealisticDocument::make(kItems);
    s.library.append(interview());
    return s;
  }();
  return d;
}

QJsonObject hundredSpans() {
  const QString id = uuidText(document().library.last().id);
  QJsonArray spans;
  for (int i = 0; i < kSpans; ++i)
    spans.append(QJsonObject{
        {"mediaId", id}, {"sourceStartSec", 30.0 * i + 1.5}, {"sourceEndSec", 30.0 * i + 6.25}});
  return {{"spans", spans}};
}

// 100 clips of the interview on V1, in input order and back to back, each
// with its linked sound, one undo step; with `keptPrimary` false nothing
// else is left on V1.
bool laidHundred(const ProjectStore& store, const QJsonObject& result, bool keptPrimary) {
  if (!result.value("ok").toBool() || store.undoStack().size() != 1) return false;
  const QUrl url = document().library.last().url;
  QList<VideoClip> cut;
  qsizetype others = 0;
  for (const VideoClip& c : store.state().clips) {
    if (c.track != 0) continue;
    if (c.sourceURL == url)
      cut.append(c);
    else
      ++others;
  }
  if (cut.size() != kSpans || (!keptPrimary && others != 0)) return false;
  for (qsizetype i = 0; i < cut.size(); ++i) {
    if (!cut[i].linkID || std::abs(cut[i].sourceStart - (30.0 * double(i) + 1.5)) > 1e-9)
      return false;
    if (i > 0 && std::abs(cut[i].timelineStart - cut[i - 1].timelineEnd()) > 1e-9) return false;
  }
  qsizetype linked = 0;
  for (const AudioClip& a : store.state().audio) linked += a.sourceURL == url && a.linkID ? 1 : 0;
  return linked == kSpans;
}

// Arguments: 0 the agent's call (mode "replace", speech snapping on); 1 the
// same without speech snapping (the edit alone); 2 mode "append" without
// snapping (V1 kept, the cut after its end).
void BM_AssembleCutHundredSpans(benchmark::State& state) {
  QJsonObject input = hundredSpans();
  if (state.range(0) >= 1) input.insert("snapToSpeech", false);
  if (state.range(0) == 2) input.insert("mode", "append");
  ProjectStore store;
  for (auto _ : state) {
    state.PauseTiming();
    store.load(document());
    state.ResumeTiming();
    const QJsonObject result =
        QCoro::waitFor(
            ToolDispatch::run(ToolContext{&store}, QStringLiteral("assemble_cut"), input))
            .json.toObject();
    state.PauseTiming();
    if (!laidHundred(store, result, state.range(0) == 2)) {
      state.SkipWithError("the cut did not land as 100 linked clips in one undo step");
      return;
    }
    state.ResumeTiming();
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_AssembleCutHundredSpans)
    ->DenseRange(0, 2)
    ->ArgName("case")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: one clip appended through the same edit path every tool uses.
void BM_ApplyOneClip(benchmark::State& state) {
  ProjectStore store;
  const qsizetype before = document().clips.size();
  for (auto _ : state) {
    state.PauseTiming();
    store.load(document());
    state.ResumeTiming();
    const EditTools::Edit edit = EditTools::Edit::begin();
    const EditTools::Edit::Outcome outcome = edit.apply(store, [](ProjectState& s) {
      VideoClip c;
      c.name = QStringLiteral("interview");
      c.sourceURL = s.library.last().url;
      c.sourceStart = 1.5;
      c.sourceDuration = 4.75;
      c.timelineStart = DocumentQueries::endOfTrack(s, 0);
      s.clips.append(std::move(c));
    });
    state.PauseTiming();
    if (outcome != EditTools::Edit::Outcome::changed || store.undoStack().size() != 1 ||
        store.state().clips.size() != before + 1) {
      state.SkipWithError("the clip did not land in one undo step");
      return;
    }
    state.ResumeTiming();
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_ApplyOneClip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A private data folder: the speech guard looks for transcripts there.
  QTemporaryDir data;
  setenv("XDG_DATA_HOME", QFile::encodeName(data.path()).constData(), 1);
  // A GUI application: the survey half draws its sheets' labels with fonts.
  return OffscreenMain::run<QGuiApplication>(argc, argv);
}
