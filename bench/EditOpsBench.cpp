// Every store-level edit of the timeline, and the state functions the views
// run through ProjectStore::mutate, on the realistic document at 2,000 and
// 20,000 items: each iteration is the edit plus the undo of every step it
// recorded. The counters report the 95th percentile and the median of one
// edit-plus-undo in milliseconds of wall time, and the 95th percentile in
// this thread's CPU time ("p95_cpu_ms", which a busy machine does not
// inflate). Before its figures count, every iteration is checked to record
// a step and its undo to bring back the loaded document exactly; a run that
// fails either is an error. The label holds the load average. Targets: p95
// under 1 ms at 2,000 items and under 8 ms at 20,000 on 2 cores.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Edit/EditorOpsSequenceRange.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
#include "support/RealisticDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

namespace {

using RealisticDocument::Targets;
using namespace EditorOps;

struct Loaded {
  ProjectState document;
  Targets targets;
  QList<VideoClip> tenVideos;  // ten linked clips with their sounds, mid-document
  QList<AudioClip> tenSounds;
  QSet<QUuid> tenIDs;
};

const Loaded& loaded(int items) {
  static std::map<int, Loaded> cache;
  auto it = cache.find(items);
  if (it == cache.end()) {
    Loaded l;
    l.document = RealisticDocument::make(items);
    l.targets = RealisticDocument::targetsIn(l.document);
    const int from = int(l.document.clips.size()) / 2;
    for (int i = from; l.tenVideos.size() < 10 && i < l.document.clips.size(); ++i) {
      const VideoClip& c = l.document.clips.at(i);
      if (!c.linkID) continue;
      l.tenVideos.append(c);
      l.tenIDs.insert(c.id);
      for (const AudioClip& a : l.document.audio)
        if (a.linkID == c.linkID) {
          l.tenSounds.append(a);
          l.tenIDs.insert(a.id);
        }
    }
    it = cache.emplace(items, std::move(l)).first;
  }
  return it->second;
}

using Edit = std::function<void(ProjectStore&, const Loaded&)>;

struct NamedEdit {
  const char* name;
  Edit run;
};

const std::vector<NamedEdit>& edits() {
  static const std::vector<NamedEdit> table{
      {"mutate_nothing", [](ProjectStore& s, const Loaded&) { s.mutate([](ProjectState&) {}); }},
      {"link", [](ProjectStore& s,
                  const Loaded& l) { link(l.targets.middleUnlinked, l.targets.middleSound, s); }},
      {"unlink", [](ProjectStore& s, const Loaded& l) { unlink(l.targets.middleClip, s); }},
      {"addTransition",
       [](ProjectStore& s, const Loaded& l) { addTransition(l.targets.middleClip, 0.5, s); }},
      {"removeTransition",
       [](ProjectStore& s, const Loaded& l) { removeTransition(l.targets.middleTransition, s); }},
      {"addMarker",
       [](ProjectStore& s, const Loaded& l) { addMarker(l.targets.middleTime, "cue", s); }},
      {"moveClip",
       [](ProjectStore& s, const Loaded& l) {
         moveClip(l.targets.middleClip, l.targets.middleTime + 0.3, 3, s);
       }},
      {"moveAudio",
       [](ProjectStore& s, const Loaded& l) {
         moveAudio(l.targets.middleSound, l.targets.middleTime + 0.3, 3, s);
       }},
      {"moveMotion",
       [](ProjectStore& s, const Loaded& l) {
         moveMotion(l.targets.middleMotion, l.targets.middleTime, 6, s);
       }},
      {"splitVideoClip",
       [](ProjectStore& s, const Loaded& l) {
         splitVideoClip(l.targets.middleClip, l.targets.middleTime, s);
       }},
      {"splitMotionClip",
       [](ProjectStore& s, const Loaded& l) {
         const MotionClip* m = nullptr;
         for (const MotionClip& c : s.state().motions)
           if (c.id == l.targets.middleMotion) m = &c;
         splitMotionClip(l.targets.middleMotion, m->timelineStart + 1, s);
       }},
      {"splitClip", [](ProjectStore& s, const Loaded& l) { splitClip(l.targets.middleTime, s); }},
      {"splitAudio",
       [](ProjectStore& s, const Loaded& l) {
         splitAudio(l.targets.middleSound, l.targets.middleTime, s);
       }},
      {"splitAllTracks",
       [](ProjectStore& s, const Loaded& l) { splitAllTracks(l.targets.middleTime, s); }},
      {"deleteItems", [](ProjectStore& s, const Loaded& l) { deleteItems(l.tenIDs, s); }},
      {"rippleDelete",
       [](ProjectStore& s, const Loaded& l) { rippleDeleteMeasured({l.targets.middleClip}, s); }},
      {"closeGap", [](ProjectStore& s, const Loaded& l) { closeGap(l.targets.middleGap, 0, s); }},
      {"nudge", [](ProjectStore& s, const Loaded& l) { nudge({l.targets.middleMotion}, 0.5, s); }},
      {"extendEdit",
       [](ProjectStore& s, const Loaded& l) {
         extendEdit(l.targets.middleClip, l.targets.middleTime, 10.0, s);
       }},
      {"splitMotionIntoScenes",
       [](ProjectStore& s, const Loaded&) {
         // Every tenth motion clip is built of two scenes.
         const auto& motions = s.state().motions;
         splitMotionIntoScenes(motions.at(motions.size() / 20 * 10).id, s);
       }},
      {"setLabel",
       [](ProjectStore& s, const Loaded& l) { setLabel(l.tenIDs, ClipLabel::teal, s); }},
      {"toggleMute", [](ProjectStore& s, const Loaded& l) { toggleMute(l.targets.middleClip, s); }},
      {"setSpeed", [](ProjectStore& s, const Loaded& l) { setSpeed(l.targets.middleClip, 2, s); }},
      {"separateAudio",
       [](ProjectStore& s, const Loaded& l) { separateAudio(l.targets.middleUnlinked, s); }},
      {"paste_overwrite",
       [](ProjectStore& s, const Loaded& l) {
         pasteAll(l.tenVideos, l.tenSounds, {}, l.targets.middleTime, DropMode::overwrite, s);
       }},
      {"paste_insert",
       [](ProjectStore& s, const Loaded& l) {
         pasteAll(l.tenVideos, l.tenSounds, {}, l.targets.middleTime, DropMode::insert, s);
       }},
      {"duplicateDrop",
       [](ProjectStore& s, const Loaded& l) {
         duplicateDrop(l.tenIDs, 1.3, 0, 0, DropMode::overwrite, s);
       }},
      {"drop_overwrite",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) { applyDrop(l.tenIDs, 1.3, 0, 0, DropMode::overwrite, d); });
       }},
      {"drop_insert",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) { applyDrop(l.tenIDs, 1.3, 0, 0, DropMode::insert, d); });
       }},
      {"trim",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) {
           applyTrim(l.targets.middleClip, TrimEdge::trailing, -0.5, std::nullopt, d);
         });
       }},
      {"rippleTrim",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) {
           applyRippleTrim(l.targets.middleClip, TrimEdge::trailing, -0.5, std::nullopt, d);
         });
       }},
      {"rollCut",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) { rollCut(l.targets.middleClip, -0.4, d); });
       }},
      {"ripple",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) { ripple(l.targets.middleTime, 1.5, {}, d); });
       }},
      {"separateAudioToOpenTrack",
       [](ProjectStore& s, const Loaded& l) {
         separateAudioToOpenTrack(l.targets.middleUnlinked, s);
       }},
      {"setInPoint", [](ProjectStore& s, const Loaded& l) { setInPoint(l.targets.middleTime, s); }},
      {"setOutPoint",
       [](ProjectStore& s, const Loaded& l) { setOutPoint(l.targets.middleTime, s); }},
      {"audioTrim",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) {
           applyAudioTrim(l.targets.middleSound, TrimEdge::trailing, -0.5, std::nullopt, d);
         });
       }},
      {"motionResize",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) {
           applyMotionResize(l.targets.middleMotion, TrimEdge::trailing, 0.5, d);
         });
       }},
      {"packPrimary",
       [](ProjectStore& s, const Loaded&) {
         s.mutate([](ProjectState& d) { packPrimary(d, PackOptions{.magnetic = true}); });
       }},
      {"clearVideoRange",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) {
           clearVideoRange({{l.targets.middleTime, l.targets.middleTime + 3}}, 2, {}, d);
         });
       }},
      {"clearAudioRange",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) {
           clearAudioRange({{l.targets.middleTime, l.targets.middleTime + 3}}, 2, {}, d);
         });
       }},
      {"insertSplitAndRipple",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) { insertSplitAndRipple(l.targets.middleTime, 1.5, {}, d); });
       }},
      {"mergeLinkedAudioForRetime",
       [](ProjectStore& s, const Loaded& l) {
         s.mutate([&](ProjectState& d) {
           mergeLinkedAudioForRetime(int(d.clips.indexOfId(l.targets.middleClip)), d);
         });
       }},
      {"pruneOrphanTransitions",
       [](ProjectStore& s, const Loaded&) {
         s.mutate([](ProjectState& d) { EditorOps::pruneOrphanTransitions(d); });
       }},
  };
  return table;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t at = std::min(samples.size() - 1, size_t(p * double(samples.size() - 1) + 0.5));
  return samples[at];
}

void runEdit(benchmark::State& state, const Edit& edit, int items) {
  const Loaded& l = loaded(items);
  ProjectStore store;
  store.load(l.document);
  std::vector<double> ms;
  std::vector<double> cpuMs;
  const char* fault = nullptr;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = threadCpuMs();
    const qsizetype before = store.undoStack().size();
    edit(store, l);
    const qsizetype steps = store.undoStack().size() - before;
    for (qsizetype i = 0; i < steps; ++i) store.undo();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
    cpuMs.push_back(threadCpuMs() - cpuStarted);
    // Outside the measured span. Records the undo brought back are those
    // of the loaded document, so the comparison reads few of them.
    if (steps <= 0)
      fault = "the edit recorded no undo step";
    else if (!(store.state() == l.document))
      fault = "undo did not bring back the document";
    if (fault) {
      state.SkipWithError(fault);
      break;
    }
  }
  if (fault) return;
  state.counters["p95_ms"] = percentile(ms, 0.95);
  state.counters["p50_ms"] = percentile(ms, 0.5);
  state.counters["p95_cpu_ms"] = percentile(cpuMs, 0.95);
  state.SetLabel(BenchMedia::loadLabel());
}

const bool registered = [] {
  for (const NamedEdit& e : edits())
    for (const int items : {2000, 20000}) {
      const Edit run = e.run;
      benchmark::RegisterBenchmark(
          (std::string("BM_Edit/") + e.name + "/" + std::to_string(items)).c_str(),
          [run, items](benchmark::State& s) { runEdit(s, run, items); })
          ->Iterations(items > 2000 ? 40 : 200)
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
