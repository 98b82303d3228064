#pragma once
// What the editing tool families share: id lookups by text, and the one way
// a tool body writes the document.
//
// Writing: every change a tool makes to the document, its undo history or a
// file beside it goes through an `Edit`, which refuses once the tool call was
// abandoned (ToolCallCancel: its watchdog gave up, or the user stopped the
// run). A body takes its call's cancellation with `Edit::begin()` before its
// first suspension. Tools check what they will change before they commit: a
// call that would change nothing records no undo step.
//
// Main thread only.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

namespace EditTools {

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
  // Runs a store-level edit (`op(ProjectStore&)`, one that records its own
  // undo step) on a scratch store holding the document, then commits the
  // scratch document as one undoable change when `op` recorded a step.
  // Returns what `op` returned; once the call was abandoned, `op` is not run,
  // nothing is recorded and the result is a value-initialised one (false, a
  // null id, nullopt).
  template <class Op>
  std::invoke_result_t<Op, ProjectStore&> run(ProjectStore& store, Op&& op) const {
    using Result = std::invoke_result_t<Op, ProjectStore&>;
    if (cancelled()) return Result{};
    ProjectStore scratch;
    scratch.load(store.state());
    Result result = std::forward<Op>(op)(scratch);
    if (!scratch.undoStack().isEmpty() &&
        !commit(store, [&scratch](ProjectState& s) { s = scratch.state(); }))
      return Result{};
    return result;
  }
  // One step of the store's history (`&ProjectStore::undo` or `redo`);
  // false, with nothing stepped, once the call was abandoned.
  bool step(ProjectStore& store, void (ProjectStore::*stepper)()) const {
    if (cancelled()) return false;
    (store.*stepper)();
    return true;
  }
  bool cancelled() const { return cancel_ && cancel_->isCancelled(); }

 private:
  explicit Edit(std::shared_ptr<CancelSignal> cancel) : cancel_(std::move(cancel)) {}
  std::shared_ptr<CancelSignal> cancel_;
};

// The error a tool answers with when its call was abandoned before it wrote.
QJsonObject stoppedError();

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
