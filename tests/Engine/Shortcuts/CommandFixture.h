#pragma once
// A document store, an editor state, a recording player and agent for
// running editor commands.

#include "Engine/Edit/EditorOps.h"
#include "Engine/EditorState/EditorCommands.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Records every call as text ("pause", "seek -0.0333", "togglePlayback").
class RecordingTransport : public EditorTransport {
 public:
  double time = 0;
  QStringList calls;

  double currentTime() const override { return time; }
  void togglePlayback() override { calls << QStringLiteral("togglePlayback"); }
  void shuttle(bool forward) override {
    calls << (forward ? QStringLiteral("shuttle forward") : QStringLiteral("shuttle reverse"));
  }
  void pause() override { calls << QStringLiteral("pause"); }
  void seek(double seconds) override { calls << QStringLiteral("seek %1").arg(seconds, 0, 'f', 4); }
  void goToPreviousEdit(const ProjectState&) override { calls << QStringLiteral("previousEdit"); }
  void goToNextEdit(const ProjectState&) override { calls << QStringLiteral("nextEdit"); }
};

class RecordingAgent : public AgentRunControl {
 public:
  bool running = false;
  int stops = 0;
  bool isRunning() const override { return running; }
  void stop() override {
    ++stops;
    running = false;
  }
};

// Everything a command acts on, fresh for each case.
struct CommandRig {
  bool run(EditorCommand command) { return EditorCommands::run(command, targets()); }
  EditorCommandTargets targets() { return {store, transport, ui, agent}; }
  const ProjectState& state() const { return store.state(); }
  // Replaces the document without history.
  void load(const ProjectState& document) { store.load(document); }

  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  RecordingTransport transport;
  RecordingAgent agent;
};
