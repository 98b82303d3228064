#pragma once
// What the editing tool families share: their registration with the
// dispatch, id lookups by text, and the one way a tool body writes the
// document.
//
// Writing: `commit` makes one undoable change through the store unless the
// tool call was abandoned (ToolCallCancel: its watchdog gave up, or the user
// stopped the run). A body takes its call's cancellation with `Edit::begin()`
// before its first suspension. Tools check what they will change before they
// commit: a call that would change nothing records no undo step.
//
// Main thread only.

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallCancel.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectStore.h"

#include <QString>

#include <functional>
#include <memory>

namespace EditTools {

// Gives the body of the tool named `name`; a family's registration function
// calls it once per tool.
using Register = std::function<void(const QString& name, ToolDispatch::Body body)>;

// One tool call's right to write.
class Edit {
 public:
  static Edit begin() { return Edit(ToolCallCancel::current()); }
  // One undoable change; false, with nothing recorded, once the call was
  // abandoned.
  bool commit(ProjectStore& store, const ProjectStore::Change& change) const {
    return ToolCallCancel::mutate(store, cancel_.get(), change);
  }
  enum class Outcome { changed, unchanged, cancelled };
  // Runs `change` once, on a copy of the document, and commits the copy as
  // one undoable change only when it differs from the document: a call that
  // changes nothing records no undo step.
  Outcome apply(ProjectStore& store, const ProjectStore::Change& change) const {
    if (cancelled()) return Outcome::cancelled;
    ProjectState next = store.state();
    change(next);
    if (next == store.state()) return Outcome::unchanged;
    return commit(store, [&next](ProjectState& s) { s = std::move(next); }) ? Outcome::changed
                                                                            : Outcome::cancelled;
  }
  bool cancelled() const { return cancel_ && cancel_->isCancelled(); }

 private:
  explicit Edit(std::shared_ptr<CancelSignal> cancel) : cancel_(std::move(cancel)) {}
  std::shared_ptr<CancelSignal> cancel_;
};

// First index whose id, in its canonical upper-case text, equals `text`
// exactly (a lower-case id matches nothing); -1 when none.
int clipIndexByText(const ProjectState& state, const QString& text);
int audioIndexByText(const ProjectState& state, const QString& text);
int motionIndexByText(const ProjectState& state, const QString& text);
int assetIndexByText(const ProjectState& state, const QString& text);

// The `duration` of the first library asset whose url is `url`.
std::optional<double> mediaLength(const ProjectState& state, const QUrl& url);

// A frame rate inside a message: a whole rate as an integer ("24"), any
// other with three decimals ("29.970", "23.976").
QString formatFPS(double rate);

}  // namespace EditTools

// The families of the second set of editing tools; each registers its
// bodies with the dispatch.
void registerTransitionMarkerTools(const EditTools::Register& add);
void registerTrimTool(const EditTools::Register& add);
void registerClipPropertyTools(const EditTools::Register& add);
void registerSoundShapingTools(const EditTools::Register& add);
void registerProjectSettingsTools(const EditTools::Register& add);
void registerInsertReplaceGapTools(const EditTools::Register& add);
