// "set_canvas_ratio", "set_frame_rate", "set_track_lock" and "new_project":
// project-wide settings rather than clips. The first three are one undo step
// each when they change something; "new_project" replaces the document (not
// undoable) after keeping the open one where the new one cannot overwrite it.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

using ToolOutput::fail;

using EditTools::Edit;

}  // namespace

namespace {

QCoro::Task<ToolResult> setCanvasRatio(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto text = ToolInput::text(input, QStringLiteral("ratio"));
  const auto ratio = text ? canvasRatioFromRawValue(*text) : std::nullopt;
  if (!ratio) co_return fail(QStringLiteral("ratio must be 16:9, 9:16, 1:1, or 4:3"));
  edit.apply(*context.store, [&](ProjectState& s) { s.ratio = *ratio; });
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
}

QCoro::Task<ToolResult> setFrameRate(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto fps = ToolInput::number(input, QStringLiteral("fps"));
  if (!fps || !(*fps > 0))
    co_return fail(QStringLiteral("fps required (23.976, 24, 25, 29.97, 30, 50, or 60)"));
  if (*fps < 1 || *fps > 120) co_return fail(QStringLiteral("fps must be between 1 and 120"));
  const double previous = context.store->state().frameRate;
  edit.apply(*context.store, [&](ProjectState& s) { s.frameRate = *fps; });
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true},
      {"frameRate", *fps},
      {"previousFrameRate", previous},
      {"note", QStringLiteral("The timeline now renders and exports at ") +
                   EditTools::formatFPS(*fps) +
                   QStringLiteral(" fps. Source clips keep their own rate and are conformed on "
                                  "render — nothing was retimed, so motion and audio sync are "
                                  "unchanged.")}});
}

QCoro::Task<ToolResult> setTrackLock(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto kind = ToolInput::text(input, QStringLiteral("kind"));
  const auto track = ToolInput::integer(input, QStringLiteral("track"));
  const auto locked = ToolInput::boolean(input, QStringLiteral("locked"));
  if (!kind || !track || !locked)
    co_return fail(QStringLiteral("kind ('video' or 'audio'), track, and locked required"));
  if (*track < 0) co_return fail(QStringLiteral("track must be 0 or greater"));
  const bool video = *kind == QStringLiteral("video");
  if (!video && *kind != QStringLiteral("audio"))
    co_return fail(QStringLiteral("kind must be 'video' or 'audio'"));
  edit.apply(*context.store, [&](ProjectState& s) {
    QSet<qint64>& set = video ? s.lockedVideoTracks : s.lockedAudioTracks;
    if (*locked)
      set.insert(*track);
    else
      set.remove(*track);
  });
  const QSet<qint64>& after =
      video ? context.store->state().lockedVideoTracks : context.store->state().lockedAudioTracks;
  QList<qint64> sorted(after.begin(), after.end());
  std::sort(sorted.begin(), sorted.end());
  QJsonArray list;
  for (qint64 t : sorted) list.append(t);
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true},
      {"track", video ? ToolOutput::videoTrackLabel(*track) : ToolOutput::audioTrackLabel(*track)},
      {"locked", *locked},
      {video ? "lockedVideoTracks" : "lockedAudioTracks", list}});
}

QCoro::Task<ToolResult> newProject(ToolContext context, QJsonObject input) {
  ProjectPersistence* persistence = context.persistence;
  if (!persistence)
    co_return fail(QStringLiteral("Project management isn't available in this session"));
  // The player stops before the document under it is replaced.
  if (context.playback) context.playback->pause();
  const auto name = ToolInput::text(input, QStringLiteral("name"));
  // The open document is kept before it is replaced: its project file is
  // brought up to date, or unsaved work gets a dated copy. When that fails
  // nothing is replaced.
  const ProjectPersistence::KeptWork kept = persistence->keepCurrentWork();
  if (kept.failure)
    co_return ToolResult::fromJson(QJsonObject{
        {"error",
         QStringLiteral("Couldn't save the open project, so no new project was started: ") +
             *kept.failure},
        {"note", QStringLiteral("Nothing was replaced. Tell the user why the save failed; a new "
                                "project can be started once the project can be saved.")}});
  persistence->newProject(name);
  QJsonObject result{
      {"ok", true},
      {"project", context.store->state().name},
      {"note", QStringLiteral("Fresh project: empty timeline and empty media library. Anything the "
                              "user wants in here has to be imported again.")}};
  if (kept.datedCopy) result.insert("previousProjectSavedTo", *kept.datedCopy);
  co_return ToolResult::fromJson(result);
}

}  // namespace

namespace ProjectSettingsTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "set_canvas_ratio",
          R"(Sets the canvas aspect ratio: "16:9" (YouTube), "9:16" (TikTok, Reels, Shorts), "1:1" (square) or "4:3".)",
          {string("ratio", R"(16:9, 9:16, 1:1, or 4:3)")}, {"ratio"}),
      {.body = setCanvasRatio, .chipLabel = [](const Input& in) {
         if (const auto r = in.string("ratio")) return QStringLiteral("Switching to ") + *r;
         return QStringLiteral("Changing the frame");
       }});
  table.add(
      tool(
          "set_frame_rate",
          R"(Conforms the timeline to a frame rate; the preview and every export render at it. Sources keep their own rates and are conformed at render time, so a 50 fps and a 60 fps clip share a 24 fps sequence without transcoding. Rates: 24 film, 25 PAL/broadcast, 30 web default, 23.976 and 29.97 NTSC, 50 and 60 high-frame-rate delivery. Ask before changing the rate of a project that already has an export the user liked.)",
          {number("fps", R"(Frames per second: 23.976, 24, 25, 29.97, 30, 50, or 60)")}, {"fps"}),
      {.body = setFrameRate});
  table.add(
      tool(
          "set_track_lock",
          R"(Locks or unlocks one timeline track. A locked track rejects every edit (trims, moves, ripples, assembles). When a tool reports a locked track, this tool opens it; always tell the user that you are unlocking it and why. Track 0 is V1 or A1, 1 is V2 or A2, and so on.)",
          {string("kind", R"('video' or 'audio')"),
           number("track", R"(Track index, 0-based (0 = V1/A1))"),
           boolean("locked", R"(true locks, false unlocks)")},
          {"kind", "track", "locked"}),
      {.body = setTrackLock});
  table.add(
      tool(
          "new_project",
          R"(Starts a fresh, empty project: a real new document, not a cleared timeline. The current project is left as it was on disk, and the new project's media library starts empty, so anything it needs is imported again. The name defaults to 'New project'.)",
          {string("name", R"(Project name; omit for 'New project')")}),
      {.body = newProject, .planExempt = true});
}

}  // namespace ProjectSettingsTools
