#pragma once
// The motion inspector over a generated motion document: a store, editor
// state and preview engine (InspectorFixture), fonts the test answers for,
// layer builders, and a host window 264 px wide.

#include "InspectorFixture.h"

#include "Engine/Playback/PreviewTimeline.h"
#include "support/TestSupport.h"
#include "UI/Inspector/KnobColorRow.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/QorColorRow.h"

#include <QCoroFuture>
#include <QEvent>
#include <QPromise>

#include <memory>

namespace MotionTest {

using Kind = MotionLayer::Kind;
using InspectorTest::layer;

inline MotionLayer textLayer(const QString& text) {
  MotionLayer l = layer(Kind::text);
  l.text = text;
  return l;
}

inline MotionLayer group(QList<MotionLayer> children) {
  MotionLayer g = layer(Kind::group);
  g.children = std::move(children);
  return g;
}

inline MotionLayer webLayer(const QString& html) {
  MotionLayer w = layer(Kind::web);
  w.html = html;
  w.sizeRel = 1;
  return w;
}

// Font installs the test finishes by hand.
struct FakeFonts {
  QSet<QString> installed;
  QStringList ensured;  // "family 400,700 italic?" per call
  std::shared_ptr<QPromise<bool>> pending;

  MotionInspector::Fonts fonts() {
    return {[this](const QString& f) { return installed.contains(f); },
            [this](QString family, QList<int> weights, bool italic) -> QCoro::Task<bool> {
              QStringList w;
              for (int x : weights) w.append(QString::number(x));
              ensured.append(family + QLatin1Char(' ') + w.join(QLatin1Char(',')) +
                             (italic ? QStringLiteral(" italic") : QString()));
              auto promise = std::make_shared<QPromise<bool>>();
              promise->start();
              pending = promise;
              QFuture<bool> future = promise->future();
              co_return co_await future;
            }};
  }
  void finish(bool ok) {
    auto p = std::move(pending);
    p->addResult(ok);
    p->finish();
  }
};

struct Inspector {
  InspectorTest::Services s;
  FakeFonts fonts;
  std::unique_ptr<QWidget> host;
  MotionInspector* inspector = nullptr;

  // Loads a document holding `clip` (and `others`) and opens the inspector
  // on it.
  MotionInspector& open(const MotionClip& clip, QList<MotionClip> others = {},
                        AgentSession* session = nullptr) {
    ProjectState doc;
    doc.motions = {clip};
    for (const MotionClip& o : others) doc.motions.append(o);
    s.store.load(doc);
    host = std::make_unique<QWidget>();
    host->resize(264, 900);
    InspectorEnvironment env = s.env();
    env.session = session;
    inspector = new MotionInspector(env, clip, host.get(), fonts.fonts());
    inspector->resize(264, 900);
    host->show();
    settle();
    return *inspector;
  }
  // The store's copy of the inspected clip.
  MotionClip clip() const { return inspector->current(); }
  qsizetype steps() const { return s.store.undoStack().size(); }
  // Shows the store's document again, as the inspector column does.
  void refresh() {
    InspectorRouting::Route r;
    r.kind = InspectorRouting::Kind::motion;
    r.motion = clip();
    inspector->refresh(r);
    settle();
  }
  // Lets nested layouts take the sizes their new rows ask for.
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
};

// Counts the paint events a widget receives.
struct PaintCount : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Opens a colour opener's popover and clicks the swatch `hex`.
inline void pickSwatch(KnobColorOpener& opener, const QString& hex) {
  QTest::mouseClick(&opener, Qt::LeftButton);
  QorColorRow* row = opener.colorRow();
  ASSERT_NE(row, nullptr);
  for (SwatchDot* dot : row->swatches())
    if (dot->hex() == hex) {
      QTest::mouseClick(dot, Qt::LeftButton);
      return;
    }
  FAIL() << "no swatch " << hex.toStdString();
}

}  // namespace MotionTest
