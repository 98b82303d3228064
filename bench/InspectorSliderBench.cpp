// One step of a colour-page drag, from the pointer to the preview: a mouse
// move over a held slider of the video inspector's colour page, through its
// binding (the live document write and the page's refresh) to
// `PreviewEngine::update` (the preview's snapshot of the whole document),
// on a realistic 2,000-item document. Goal: under 8 ms per step.
//
//   Step/gradeSlider   the exposure slider of the primary grade
//   Step/wheelAmount   the midtones wheel's amount slider
//
// Each step moves the pointer between two places, so every step changes the
// value. Before timing, one step is checked to have reached the document
// and the preview's snapshot of the clip; after timing, the last one is.
// Every benchmark's label carries the load average at its start.
//
//   taskset -c 0,1 build/release/bench/InspectorSliderBench

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"
#include "support/RealisticDocument.h"
#include "UI/Inspector/ColorPage.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/VideoCardServices.h"
#include "UI/Inspector/VideoClipInspector.h"
#include "UI/Inspector/WheelRow.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

namespace {

using Page = VideoClipInspector::Page;

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

QPointF handleCentre(const QSlider& s) {
  QStyleOptionSlider opt;
  opt.initFrom(&s);
  opt.orientation = s.orientation();
  opt.minimum = s.minimum();
  opt.maximum = s.maximum();
  opt.sliderPosition = s.sliderPosition();
  opt.sliderValue = s.value();
  opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  return QRectF(s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s))
      .center();
}

struct Scene {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  std::unique_ptr<VideoClipInspector> inspector;
  QUuid clip;

  Scene() {
    ProjectState doc = RealisticDocument::make(2000);
    clip = RealisticDocument::targetsIn(doc).middleClip;
    for (qsizetype i = 0; i < doc.clips.size(); ++i) {
      if (doc.clips.at(i).id != clip) continue;
      GradeSettings g = doc.clips.at(i).primaryGrade();
      g.wheels.midtones = {30, -10, 5};
      doc.clips[i].setPrimaryGrade(g);
    }
    store.load(doc);
    engine.update(store.state());
    const InspectorEnvironment env(store, ui, engine, VideoCardServices::standard());
    inspector = std::make_unique<VideoClipInspector>(
        env, shown(), VideoClipInspector::PageBinding{[] { return Page::color; }, [](Page) {}});
    inspector->resize(264, 1600);
    inspector->show();
    QApplication::processEvents();
  }

  const VideoClip& shown() const {
    for (const VideoClip& c : store.state().clips)
      if (c.id == clip) return c;
    static const VideoClip none;
    return none;
  }
  // The clip's grade in the preview's snapshot equals the document's.
  bool previewHasTheDocument() const {
    for (const PreviewTimeline::Layer& l : engine.timeline().layers)
      if (l.key.clipID == clip && l.key.role == 0) return l.grade == shown().primaryGrade();
    return false;
  }
};

// Made once and never destroyed: its widgets must not outlive the
// application, which main() destroys first.
Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

// Holds the pointer down on `target` at `from`, then steps between `a` and
// `b`; `read` gives the value the steps change.
void runSteps(benchmark::State& state, QWidget* target, QPointF from, QPointF a, QPointF b,
              const std::function<double()>& read) {
  Scene& s = scene();
  state.SetLabel(BenchMedia::loadLabel());
  const ProjectState& doc = s.store.state();
  if (doc.clips.size() + doc.audio.size() + doc.motions.size() != 2000) {
    state.SkipWithError("the document is not the 2,000-item one");
    return;
  }
  send(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // The two places give two values (a run may start at either of them).
  send(target, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  const double atB = read();
  send(target, QEvent::MouseMove, a, Qt::NoButton, Qt::LeftButton);
  if (read() == atB || !s.previewHasTheDocument()) {
    send(target, QEvent::MouseButtonRelease, a, Qt::LeftButton, Qt::NoButton);
    state.SkipWithError("a step did not reach the document and the preview");
    return;
  }
  bool atA = true;
  for (auto _ : state) {
    atA = !atA;
    send(target, QEvent::MouseMove, atA ? a : b, Qt::NoButton, Qt::LeftButton);
  }
  const bool reached = s.previewHasTheDocument();
  send(target, QEvent::MouseButtonRelease, atA ? a : b, Qt::LeftButton, Qt::NoButton);
  if (!reached) state.SkipWithError("the last step did not reach the preview");
}

void Step_gradeSlider(benchmark::State& state) {
  Scene& s = scene();
  QorSliderRow& row = *s.inspector->colorPage()->gradeRows().at(0);  // exposure
  const QRectF band = row.bandRect();
  const double y = band.center().y();
  runSteps(state, &row, {band.center().x(), y}, {band.left() + band.width() * 0.7, y},
           {band.left() + band.width() * 0.3, y},
           [&s] { return s.shown().primaryGrade().exposure; });
}
BENCHMARK(Step_gradeSlider)->Name("Step/gradeSlider")->Unit(benchmark::kMillisecond);

void Step_wheelAmount(benchmark::State& state) {
  Scene& s = scene();
  QSlider& slider = *s.inspector->colorPage()->wheelRows().at(1)->slider();  // midtones
  const QPointF from = handleCentre(slider);
  const double y = from.y();
  runSteps(state, &slider, from, {slider.width() * 0.7, y}, {slider.width() * 0.5, y},
           [&s] { return s.shown().primaryGrade().wheels.midtones[0]; });
}
BENCHMARK(Step_wheelAmount)->Name("Step/wheelAmount")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
