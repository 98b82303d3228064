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
//
// The motion inspector (its own block below):
//   MotionDrag/opacityStep  one live step of the opacity drag on a motion
//                           clip of a document of 500 video clips (834
//                           items): the mouse move, the binding's set, the
//                           published document reaching the inspector
//                           column and the preview's snapshot. Goal: under
//                           4 ms, so a 60 Hz drag keeps up.
//   MotionContent/rebuild   the content card rebuilt for a 200 KB web
//                           document (400 text slots, 24 colour variables)
//                           whose rows did not change, as every published
//                           step of a drag does. Goal: under 8 ms.
//   MotionContent/rows      the row list alone.

#include "Engine/Color/CameraDetect.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"
#include "support/RealisticDocument.h"
#include "UI/Inspector/CameraSiblingsRow.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/MotionContentCard.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/VideoCardServices.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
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

// --- motion inspector ---
namespace {

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// 400 marked headlines and 24 colour variables: about 200 KB.
QString bigWebDocument() {
  QString html = QStringLiteral("<style>:root {");
  for (int i = 0; i < 24; ++i)
    html += QStringLiteral(" --qor-tone%1: #%2;").arg(i).arg(i * 9999, 6, 16, QChar('0'));
  html += QStringLiteral(" }</style><main>");
  for (int i = 0; i < 400; ++i)
    html += QStringLiteral(
                "<section class=\"row r%1\"><h2 data-qor-text=\"Line %1\">Headline number %1 "
                "with a few more words</h2><p>")
                .arg(i) +
            QString(420, QLatin1Char('x')) + QStringLiteral("</p></section>\n");
  return html + QStringLiteral("</main>");
}

struct MotionScene {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  std::unique_ptr<InspectorPanel> panel;
  QUuid motion;
  QUuid web;

  MotionScene() {
    ProjectState doc = RealisticDocument::make(834);
    motion = RealisticDocument::targetsIn(doc).middleMotion;
    MotionClip w;
    w.name = QStringLiteral("Release notes");
    w.timelineStart = 3;
    w.track = 6;
    MotionLayer layer;
    layer.kind = MotionLayer::Kind::web;
    layer.html = bigWebDocument();
    w.spec.layers = {layer};
    web = w.id;
    doc.motions.append(w);
    store.load(doc);
    engine.update(store.state());
    panel = std::make_unique<InspectorPanel>(InspectorEnvironment(store, ui, engine));
    panel->resize(InspectorPanel::kWidth, 1600);
    panel->show();
    QApplication::processEvents();
  }
  MotionInspector* show(const QUuid& id) {
    ui.select({id}, id);
    QApplication::processEvents();
    return qobject_cast<MotionInspector*>(panel->inspector());
  }
  double previewOpacity() const {
    for (const MotionClip& m : store.state().motions)
      if (m.id == motion)
        for (const QorMotionPlacement& p : engine.timeline().motions)
          if (p.spec && *p.spec == m.spec) return p.spec->layers.value(0).opacity;
    return -1;
  }
};

MotionScene& motionScene() {
  // Never destroyed: its widgets must not outlive the application.
  static MotionScene* s = new MotionScene;
  return *s;
}

void MotionDrag_opacityStep(benchmark::State& state) {
  MotionScene& s = motionScene();
  state.SetLabel(BenchMedia::loadLabel());
  MotionInspector* in = s.show(s.motion);
  if (!in || s.store.state().clips.size() != 500 || in->current().spec.layers.isEmpty()) {
    state.SkipWithError("not the 500-clip document's motion clip");
    return;
  }
  QorSliderRow& row = *in->opacityRow();
  const QRectF band = row.bandRect();
  const double y = band.center().y();
  const QPointF a(band.left() + band.width() * 0.3, y), b(band.left() + band.width() * 0.7, y);
  const double before = in->current().spec.layers[0].opacity;
  send(&row, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  send(&row, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  const double atB = in->current().spec.layers[0].opacity;
  send(&row, QEvent::MouseMove, a, Qt::NoButton, Qt::LeftButton);
  const double atA = in->current().spec.layers[0].opacity;
  if (atA == atB || s.previewOpacity() != atA) {
    send(&row, QEvent::MouseButtonRelease, a, Qt::LeftButton, Qt::NoButton);
    state.SkipWithError("a step did not reach the document and the preview");
    return;
  }
  bool onA = true;
  for (auto _ : state) {
    onA = !onA;
    send(&row, QEvent::MouseMove, onA ? a : b, Qt::NoButton, Qt::LeftButton);
  }
  const bool reached = s.previewOpacity() == (onA ? atA : atB);
  const qsizetype steps = s.store.undoStack().size();
  // Released away from the value the drag began at, so it records its step.
  const QPointF end = before == atB ? a : b;
  send(&row, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  send(&row, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  if (!reached) state.SkipWithError("the last step did not reach the preview");
  if (s.store.undoStack().size() != steps + 1) state.SkipWithError("the drag made no undo step");
}
BENCHMARK(MotionDrag_opacityStep)->Name("MotionDrag/opacityStep")->Unit(benchmark::kMillisecond);

void MotionContent_rebuild(benchmark::State& state) {
  MotionScene& s = motionScene();
  state.SetLabel(BenchMedia::loadLabel());
  MotionInspector* in = s.show(s.web);
  const qsizetype bytes = in ? in->current().spec.layers[0].html->toUtf8().size() : 0;
  if (!in || bytes < 200000 || in->contentCard()->rows().size() != 424) {
    state.SkipWithError("not the 200 KB web document's 424 rows");
    return;
  }
  for (auto _ : state) in->contentCard()->rebuild();
  if (in->contentCard()->rows().size() != 424) state.SkipWithError("rows lost");
  state.counters["kB"] = double(bytes) / 1000;
}
BENCHMARK(MotionContent_rebuild)->Name("MotionContent/rebuild")->Unit(benchmark::kMillisecond);

void MotionContent_rows(benchmark::State& state) {
  MotionScene& s = motionScene();
  MotionInspector* in = s.show(s.web);
  if (!in || in->contentRows().size() != 424) {
    state.SkipWithError("not the 424 rows");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(in->contentRows());
}
BENCHMARK(MotionContent_rows)->Name("MotionContent/rows")->Unit(benchmark::kMillisecond);

}  // namespace
// --- end of the motion inspector ---

// --- text inspector ---
// One step of a size drag in the text inspector's batch page, from the
// pointer to the preview: 50 text clips selected on a 500-item document
// (300 video clips, 150 sounds, the 50 motion clips made text clips), the
// inspector column built for them. A step is a mouse move over the held
// "size" slider: the binding's live write of every target's text layers,
// the column's routing and the page's refresh, and `PreviewEngine::update`.
// Goal: under 4 ms per step. Before and after timing, a step is checked to
// have reached every target and the preview's snapshot; the label carries
// the load average at the start.
//
//   TextStep/size50

#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextClipInspector.h"
#include "UI/Inspector/TextTypeCard.h"

#include <QMouseEvent>

namespace {

struct TextScene {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  std::unique_ptr<InspectorPanel> panel;
  QSet<QUuid> targets;

  TextScene() {
    ProjectState doc = RealisticDocument::make(500);
    for (qsizetype i = 0; i < doc.motions.size(); ++i) {
      MotionClip& m = doc.motions[i];
      MotionLayer text;
      text.text = QStringLiteral("Caption %1").arg(i);
      text.sizeRel = 0.06;
      m.spec.layers = {text};
      targets.insert(m.id);
    }
    store.load(doc);
    engine.update(store.state());
    panel = std::make_unique<InspectorPanel>(
        InspectorEnvironment(store, ui, engine, VideoCardServices::standard()));
    panel->resize(InspectorPanel::kWidth, 1600);
    panel->show();
    ui.select(targets, *targets.cbegin());
    QApplication::processEvents();
  }

  QorSliderRow* sizeRow() const {
    auto* page = qobject_cast<TextClipInspector*>(panel->inspector());
    if (!page) return nullptr;
    auto* type = qobject_cast<TextTypeCard*>(page->card(QStringLiteral("type")));
    return type ? type->sizeRow() : nullptr;
  }

  // Every target's text layer, and the preview's snapshot of them, hold
  // `sizeRel`.
  bool everywhere(double sizeRel) const {
    int inDocument = 0;
    for (const MotionClip& m : store.state().motions)
      if (targets.contains(m.id) && m.spec.layers.at(0).sizeRel == sizeRel) ++inDocument;
    int inPreview = 0;
    for (const QorMotionPlacement& p : engine.timeline().motions)
      if (p.spec && p.spec->layers.size() == 1 && p.spec->layers.at(0).sizeRel == sizeRel)
        ++inPreview;
    return inDocument == targets.size() && inPreview == targets.size();
  }
};

TextScene& textScene() {
  static TextScene* s = new TextScene;  // outlives nothing it holds: see scene()
  return *s;
}

void textMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void TextStep_size50(benchmark::State& state) {
  TextScene& s = textScene();
  state.SetLabel(BenchMedia::loadLabel());
  QorSliderRow* row = s.sizeRow();
  if (!row || s.targets.size() != 50 || s.store.state().clips.size() != 300) {
    state.SkipWithError("no batch page of 50 text clips on the 500-item document");
    return;
  }
  const double y = row->bandRect().center().y();
  const QPointF a(row->width() * 0.25, y), b(row->width() * 0.75, y);
  textMouse(row, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  const auto stored = [&] {
    return TextTargets::canvasHeight(s.store.state()) *
           TextTargets::firstTextLayer(*TextTargets::find(s.store.state(), *s.targets.cbegin()))
               ->sizeRel;
  };
  textMouse(row, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  const double atB = stored();
  textMouse(row, QEvent::MouseMove, a, Qt::NoButton, Qt::LeftButton);
  const double relAtA = stored() / TextTargets::canvasHeight(s.store.state());
  if (stored() == atB || !s.everywhere(relAtA)) {
    textMouse(row, QEvent::MouseButtonRelease, a, Qt::LeftButton, Qt::NoButton);
    state.SkipWithError("a step did not reach every target and the preview");
    return;
  }
  bool atA = true;
  for (auto _ : state) {
    atA = !atA;
    textMouse(row, QEvent::MouseMove, atA ? a : b, Qt::NoButton, Qt::LeftButton);
  }
  const double last = stored() / TextTargets::canvasHeight(s.store.state());
  const bool reached = s.everywhere(last);
  textMouse(row, QEvent::MouseButtonRelease, atA ? a : b, Qt::LeftButton, Qt::NoButton);
  if (!reached) state.SkipWithError("the last step did not reach every target and the preview");
}
BENCHMARK(TextStep_size50)->Name("TextStep/size50")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
