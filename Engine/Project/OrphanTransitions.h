#pragma once
// Transitions whose cut is gone: the search ProjectStore::mutate runs after
// every change, and its shortcut inside a mutate.

#include "Engine/Model/ProjectState.h"

#include <optional>

// Removes every transition whose cut no longer exists on its track: one
// video clip there must end, and one start, strictly less than 0.02 s from
// the transition's time (the same clip may do both). Survivors keep their order.
// One pass over the clips; an edge near no transition costs one filter read.
// Called while ProjectStore::mutate runs a change (on its thread), it first
// compares `state` with the last document that mutate knows to hold no
// orphan (the store's pruned document, or the last one pruned since) and
// returns at once when no clip edge near a transition differs: the result
// is the same, the search is skipped.
void pruneOrphanTransitions(ProjectState& state);

// Whether any transition of the document stands where no cut is.
bool hasOrphanTransition(const ProjectState& state);

// The clips and transitions of a document known to hold no orphan
// transition.
struct CleanDocument {
  RecordList<VideoClip> clips;
  QList<Transition> transitions;
};

// Installs `clean` as the last document known clean for the scope's lifetime
// (ProjectStore::mutate, around its change): prunes on this thread compare
// with it, and each full prune records the document it cleaned there.
class CleanScope {
 public:
  explicit CleanScope(std::optional<CleanDocument>& clean);
  ~CleanScope();
  CleanScope(const CleanScope&) = delete;
  CleanScope& operator=(const CleanScope&) = delete;

 private:
  std::optional<CleanDocument>* saved_;
};
