#pragma once
// Shared pieces of the timeline panel tests: a document store, editor state
// and key bindings over private user defaults, a playhead that records what
// the views ask of it, small item builders, and pointer helpers that send
// moves with buttons and modifiers held.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/UserDefaults.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include "support/RecordBuilders.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace TimelineTest {

// Records every seek and scrub before applying the stand-in's clamps.
class RecordingPlayhead : public StandInPlayhead {
 public:
  using StandInPlayhead::StandInPlayhead;
  QList<double> seeks;
  QList<double> scrubs;
  void seek(double t) override {
    seeks.append(t);
    StandInPlayhead::seek(t);
  }
  void scrub(double t) override {
    scrubs.append(t);
    StandInPlayhead::scrub(t);
  }
};

struct Services {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  KeyBindingsStore keyBindings{defaults};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  RecordingPlayhead playhead{store};
};

inline VideoClip video(double start, double length, qint64 track = 0) {
  return RecordBuilders::videoClip(
      start, length, track, QUrl(QStringLiteral("file:///media/a.mov")), QStringLiteral("v"));
}

inline AudioClip audio(double start, double length, qint64 track = 0) {
  return RecordBuilders::audioClip(
      start, length, track, QUrl(QStringLiteral("file:///media/a.wav")), QStringLiteral("a"));
}

inline Marker marker(double time, const QString& name = QString()) {
  Marker m;
  m.time = time;
  m.name = name;
  return m;
}

// A mouse move with the left button held (or `buttons`) and `modifiers`.
inline void drag(QWidget* w, QPointF pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                 Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, buttons, modifiers);
  QApplication::sendEvent(w, &e);
}

// Runs the queued work of the event loop (deferred scroll corrections).
inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace TimelineTest
