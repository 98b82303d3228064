#pragma once
// Shared pieces of the inspector tests: a store, editor state over private
// user defaults and a preview engine; item builders; and pointer helpers
// for the slider rows.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/QorSliderRow.h"

#include "support/RecordBuilders.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

namespace InspectorTest {

struct Services {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  // Ticks are not run: the tests watch the hand-off and present frames themselves.
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  InspectorEnvironment env() { return {store, ui, engine}; }
};

inline VideoClip video(double start, double length, qint64 track = 0) {
  return RecordBuilders::videoClip(start, length, track,
                                   QUrl(QStringLiteral("file:///media/a.mov")),
                                   QStringLiteral("Harbour at dusk"));
}

inline AudioClip audio(double start, double length, qint64 track = 0) {
  return RecordBuilders::audioClip(
      start, length, track, QUrl(QStringLiteral("file:///media/a.wav")), QStringLiteral("Voice"));
}

inline MotionLayer layer(MotionLayer::Kind kind, double opacity = 1) {
  MotionLayer l;
  l.kind = kind;
  l.opacity = opacity;
  return l;
}

inline MotionClip motion(QList<MotionLayer> layers, double duration = 4) {
  MotionClip m;
  m.name = QStringLiteral("Title");
  m.spec.durationSeconds = duration;
  m.spec.layers = std::move(layers);
  return m;
}

inline MotionClip textClip() { return motion({layer(MotionLayer::Kind::text)}, 5); }

// Presses at `x` of the row's track band, moves through `moves` and
// releases at the last position.
inline void dragSlider(QorSliderRow& row, double fromX, QList<double> moves) {
  const double y = row.bandRect().center().y();
  QTest::mousePress(&row, Qt::LeftButton, Qt::NoModifier, QPoint(int(fromX), int(y)));
  double last = fromX;
  for (double x : moves) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), row.mapToGlobal(QPointF(x, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &move);
    last = x;
  }
  QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, QPoint(int(last), int(y)));
}

inline void doubleClickLabel(QorSliderRow& row) {
  const QPoint at = row.labelRect().center().toPoint();
  QTest::mouseDClick(&row, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace InspectorTest
