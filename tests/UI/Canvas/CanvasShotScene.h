#pragma once
// What every canvas screenshot test draws from: a document store and the
// editor's state over fresh defaults in a folder of their own, and a preview
// engine of the kind the test drives (ticking on its own thread, ticked by
// the test, or the one a playback controller owns), plus footage made by the
// ffmpeg command in the test sandbox.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class PlaybackController;

class CanvasShotScene {
 public:
  enum class Engine {
    ticking,   // renders on its own thread
    manual,    // renders only when the test calls renderOnce()
    playback,  // a playback controller's (the canvas overlays follow its time)
  };

  explicit CanvasShotScene(Engine kind = Engine::ticking);
  ~CanvasShotScene();
  CanvasShotScene(const CanvasShotScene&) = delete;
  CanvasShotScene& operator=(const CanvasShotScene&) = delete;

  // The parts a test works with, to bind by name:
  //   auto [store, ui, engine] = scene.parts();
  struct Parts {
    ProjectStore& store;
    EditorUIState& ui;
    PreviewEngine& engine;
  };
  Parts parts() { return {store_, ui_, *engine_}; }

  // The controller of an Engine::playback scene; null for the others.
  PlaybackController* playback() { return playback_.get(); }

  // Loads `doc`, hands it to the engine and pins the clock at `seconds`.
  void show(const ProjectState& doc, double seconds);

  // A movie named `fileName` in the sandbox made from the lavfi source
  // `source`, written with `codec` (e.g. {"-c:v", "png"}); empty when
  // ffmpeg failed.
  static QString footage(const QString& fileName, const QString& source, const QStringList& codec);

 private:
  QTemporaryDir root_;
  UserDefaults defaults_;
  ProjectStore store_;
  EditorUIState ui_;
  std::unique_ptr<PlaybackController> playback_;
  std::unique_ptr<PreviewEngine> ownEngine_;
  PreviewEngine* engine_ = nullptr;
};
