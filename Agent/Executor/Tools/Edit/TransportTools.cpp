// "seek", "play_pause", "undo", "redo" and "verify_timeline".
//
// Undo and redo step the store's whole-document history, the same one the
// editor's own undo and redo step; when a step changes the edit plan, the
// plan file beside the project follows it.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/PlanSidecar.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

namespace TransportTools {

namespace {

using ToolOutput::json;

QCoro::Task<ToolResult> seek(ToolContext context, QJsonObject input) {
  const std::optional<double> seconds = ToolInput::number(input, "seconds");
  if (!seconds) co_return json(ToolOutput::error("seconds required"));
  if (context.playback) context.playback->seek(*seconds);
  co_return json({{"ok", true}});
}

QCoro::Task<ToolResult> playPause(ToolContext context, QJsonObject) {
  if (context.playback) context.playback->togglePlayback();
  co_return json({{"ok", true}, {"isPlaying", context.playback && context.playback->isPlaying()}});
}

// One step of the history; the plan file follows a step that changed the plan.
ToolResult step(const ToolContext& context, void (ProjectStore::*stepper)()) {
  ProjectStore& store = *context.store;
  const std::optional<EditPlan> before = store.state().plan;
  if (!EditTools::Edit::begin().step(store, stepper)) return json(EditTools::stoppedError());
  if (store.state().plan != before) PlanSidecar::follow(context.persistence, store.state().plan);
  return json({{"ok", true}});
}

QCoro::Task<ToolResult> undo(ToolContext context, QJsonObject) {
  co_return step(context, &ProjectStore::undo);
}

QCoro::Task<ToolResult> redo(ToolContext context, QJsonObject) {
  co_return step(context, &ProjectStore::redo);
}

QCoro::Task<ToolResult> verifyTimeline(ToolContext context, QJsonObject) {
  co_return json(TimelineLint::report(context.store->state()));
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(tool("seek", R"(Moves the playhead to a time in seconds.)",
                 {number("seconds", R"(Target time)")}, {"seconds"}),
            {.body = seek,
             .readOnly = true,
             .chipLabel = withSeconds("seconds", "Jumping to ", "Moving the playhead")});
  table.add(tool("play_pause", R"(Toggles playback.)", {}),
            {.body = playPause, .readOnly = true, .chipLabel = fixed("Playback")});
  table.add(tool("undo", R"(Undoes the last edit.)", {}),
            {.body = undo, .chipLabel = fixed("Undoing")});
  table.add(tool("redo", R"(Redoes the last undone edit.)", {}),
            {.body = redo, .chipLabel = fixed("Redoing")});
  table.add(
      tool(
          "verify_timeline",
          R"(Mechanical check of the whole timeline: gaps on V1, overlaps, orphaned or desynchronised linked audio, fragments shorter than 0.3 s, and clip edges that land mid-word. Returns ok and a list of violations with their times. Run it BEFORE declaring any edit done and fix everything it lists: a run that created violations cannot finish until they are gone.)",
          {}),
      {.body = verifyTimeline, .readOnly = true, .chipLabel = fixed("Checking the cut")});
}

}  // namespace TransportTools
