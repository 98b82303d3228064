#pragma once
// The live preview: renders the programme on a thread of its own into the
// canvas's PreviewSurface. This form draws nothing yet; it holds the surface
// hand-off the canvas relies on.
//
// Thread contract: the public members are called on the main thread. The
// surface and the dirty flag are guarded by one lock; every hand-off takes
// the lock, changes the fields, releases it, and only then wakes the render
// thread.

#include "Engine/Model/ProjectState.h"
#include "Platform/Preview/PreviewSurface.h"

#include <memory>
#include <mutex>

class PreviewEngine {
 public:
  PreviewEngine();
  ~PreviewEngine();
  PreviewEngine(const PreviewEngine&) = delete;
  PreviewEngine& operator=(const PreviewEngine&) = delete;

  // A new document snapshot to show.
  void update(const ProjectState& state);
  // Media files changed underneath: reopen every stream.
  void invalidateMedia();

  // The canvas hands its surface over (null takes it back); marks dirty.
  void setSurface(std::shared_ptr<PreviewSurface> surface);
  std::shared_ptr<PreviewSurface> surface() const;
  // Something visible changed: the next tick presents.
  void markDirty();
  bool isDirty() const;

 private:
  void wake();

  mutable std::mutex lock_;
  std::shared_ptr<PreviewSurface> surface_;
  bool dirty_ = true;
};
