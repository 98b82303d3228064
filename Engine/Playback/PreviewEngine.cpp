#include "Engine/Playback/PreviewEngine.h"

#include <utility>

PreviewEngine::PreviewEngine() = default;
PreviewEngine::~PreviewEngine() = default;

void PreviewEngine::update(const ProjectState&) { markDirty(); }

void PreviewEngine::invalidateMedia() { markDirty(); }

void PreviewEngine::setSurface(std::shared_ptr<PreviewSurface> surface) {
  {
    std::lock_guard guard(lock_);
    surface_ = std::move(surface);
    dirty_ = true;
  }
  wake();
}

std::shared_ptr<PreviewSurface> PreviewEngine::surface() const {
  std::lock_guard guard(lock_);
  return surface_;
}

void PreviewEngine::markDirty() {
  {
    std::lock_guard guard(lock_);
    dirty_ = true;
  }
  wake();
}

bool PreviewEngine::isDirty() const {
  std::lock_guard guard(lock_);
  return dirty_;
}

void PreviewEngine::wake() {}
