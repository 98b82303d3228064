#pragma once
// The edit contract of every inspector slider. `get` reads the value as the
// document holds it; `set` applies a value live (the document and preview
// change at once, no undo step); `beginBase` returns the whole document
// before a gesture's first edit; `commit` records one undo step from that
// base to the current document. Inspectors build all four over the project
// store: `beginBase` returns `ProjectStore::state()`, `commit` calls
// `ProjectStore::commitLive(base)`, `set` writes through `setState`.

#include "Engine/Model/ProjectState.h"

#include <functional>

class ProjectStore;

struct QorSliderBinding {
  std::function<double()> get;
  std::function<void(double)> set;
  std::function<ProjectState()> beginBase;
  std::function<void(const ProjectState&)> commit;

  // `beginBase` and `commit` over `store`, with the given getter and setter.
  static QorSliderBinding overStore(ProjectStore& store, std::function<double()> get,
                                    std::function<void(double)> set);
};
