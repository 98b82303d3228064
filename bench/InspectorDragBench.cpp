// The camera siblings row's refresh, which runs after every revision of the
// document while the colour page is shown: a realistic document with 2,000
// video clips cut from 300 camera files (real files, so the detector's
// cache checks each file's size and time as it does in use), every answer
// already in the detector's cache. The clip shown has an S-Log3 input;
// every other clip without one that is cut from a file of the same camera
// is a sibling. Goal: under 1 ms per refresh.
//
//   Refresh/row        a revision bump reaching the row (key check, the
//                      cached refresh, the label and visibility)
//   Refresh/cached     the cached refresh alone
//
// Each case checks its sibling count before timing.

#include "Engine/Color/CameraDetect.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "support/OffscreenMain.h"
#include "support/RealisticDocument.h"
#include "UI/Inspector/CameraSiblingsRow.h"
#include "UI/Inspector/VideoCardServices.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kFiles = 300;

struct Scene {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  std::shared_ptr<VideoCardServices> services = VideoCardServices::standard();
  QWidget host;
  CameraSiblingsRow* row = nullptr;
  VideoClip shown;
  qsizetype expected = 0;

  Scene() {
    // 3,334 items hold 2,000 video clips.
    ProjectState doc = RealisticDocument::make(3334);
    // Files named as one camera writes them ("C" and four digits): the
    // detector keys them all to the same camera from the name alone.
    QList<QUrl> files;
    for (int i = 0; i < kFiles; ++i) {
      const QString path = root.path() + QStringLiteral("/C%1.MP4").arg(i + 1, 4, 10, QChar('0'));
      {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("not a movie");
      }  // closed: the cache keeps the file's final size and time
      files.append(QUrl::fromLocalFile(path));
      CameraDetector::infoNow(path);  // into the cache
    }
    for (int i = 0; i < doc.clips.size(); ++i) {
      VideoClip& c = doc.clips[i];
      c.sourceURL = files.at(i % kFiles);
      if (i % 2 == 0) {
        GradeSettings g = c.primaryGrade();
        g.input = CameraLog::slog3;
        c.setPrimaryGrade(g);
      }
    }
    store.load(doc);
    shown = store.state().clips.at(0);
    for (const VideoClip& c : store.state().clips)
      if (c.id != shown.id && c.primaryGrade().input != CameraLog::slog3) ++expected;
    row = new CameraSiblingsRow({store, ui, engine, services}, shown,
                                CameraSiblingsRow::What::input, &host);
    row->setActive(true);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void Refresh_row(benchmark::State& state) {
  Scene& s = scene();
  if (s.store.state().clips.size() != 2000 || s.row->isRefreshing() ||
      s.row->siblingIDs().size() != s.expected || s.expected < 900) {
    state.SkipWithError("wrong sibling list before timing");
    return;
  }
  for (auto _ : state) {
    s.store.setRevision(s.store.revision() + 1);
    benchmark::DoNotOptimize(s.row->siblingIDs().size());
  }
  if (s.row->siblingIDs().size() != s.expected) state.SkipWithError("wrong sibling list");
  state.counters["siblings"] = double(s.expected);
}
BENCHMARK(Refresh_row)->Name("Refresh/row")->Unit(benchmark::kMicrosecond);

void Refresh_cached(benchmark::State& state) {
  Scene& s = scene();
  const QList<VideoClip> clips = s.store.state().clips;
  const auto first = CameraSiblingsRow::cachedSiblings(clips, s.shown,
                                                       CameraSiblingsRow::What::input, *s.services);
  if (!first || first->size() != s.expected) {
    state.SkipWithError("wrong sibling list before timing");
    return;
  }
  for (auto _ : state) {
    auto ids = CameraSiblingsRow::cachedSiblings(clips, s.shown, CameraSiblingsRow::What::input,
                                                 *s.services);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(Refresh_cached)->Name("Refresh/cached")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
