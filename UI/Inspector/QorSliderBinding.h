#pragma once
// The edit contract of every inspector slider. `get` reads the value as the
// document holds it; `set` applies a value live (the document and preview
// change at once, no undo step); `beginBase` returns the whole document
// before a gesture's first edit; `commit` records one undo step from that
// base to the current document. Inspectors build all four over the project
// store: `beginBase` returns `ProjectStore::state()`, `commit` calls
// `ProjectStore::commitLive(base)`, `set` writes through `setState`.

#include "Engine/Model/ProjectState.h"

#include <QUuid>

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

  // One number of the audio item or the video clip `id`, looked up at every
  // read and write: `missing` is read once the record is gone, and a write
  // to a gone record changes nothing. `after` runs after each live write
  // (a preview refresh, say).
  static QorSliderBinding audioField(ProjectStore& store, const QUuid& id, double AudioClip::*field,
                                     double missing);
  static QorSliderBinding clipField(ProjectStore& store, const QUuid& id, double VideoClip::*field,
                                    double missing, std::function<void()> after = {});
};
