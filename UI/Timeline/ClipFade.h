#pragma once
// The drag of one fade dot of a video or audio clip block. Live: every
// change writes the new length into the current document (not rebuilt from
// a base) and publishes it without an undo step; finish() records the whole
// drag as one undo step back to the document of its first change. Fade
// lengths are not rounded to frames and do not snap. A clip deleted during
// the drag leaves the document as it is; the end still records the step.
//
// Main thread only. One instance per drag.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ProjectState.h"

#include <QUuid>

#include <optional>

class ProjectStore;

class ClipFade {
 public:
  // `seconds` is the fade's length at the press, `maxSeconds` the clip's
  // timeline length.
  ClipFade(ProjectStore& store, bool audio, const QUuid& id, EditorOps::TrimEdge edge,
           double seconds, double maxSeconds);
  ~ClipFade();
  ClipFade(const ClipFade&) = delete;
  ClipFade& operator=(const ClipFade&) = delete;

  // `dx`: horizontal travel since the press, points.
  void change(qreal dx, qreal pps);
  void finish();

  // Sets the fade-in and/or fade-out of clip `id` in `state`; false when it
  // is not there.
  static bool setFade(ProjectState& state, bool audio, const QUuid& id,
                      std::optional<double> fadeIn, std::optional<double> fadeOut);

 private:
  ProjectStore& store_;
  bool audio_;
  QUuid id_;
  EditorOps::TrimEdge edge_;
  double start_;
  double max_;
  std::optional<ProjectState> base_;
  bool ended_ = false;
};
