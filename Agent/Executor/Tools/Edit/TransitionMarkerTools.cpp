// "add_transition", "remove_transition", "add_marker" and "set_in_out": the
// parts of the document between and above the clips. Each successful call
// that changes the document is one undo step; every failure is {"error":
// text} and changes nothing. "add_marker" where a marker already stands
// keeps that marker (renamed when a new name is given) and says so.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Model/TimeTolerance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNoHandle = 0.001;  // media beyond an edge that counts as none

const QString kNoCut = QStringLiteral(
    "No cut there: the clip after this one must start exactly where it ends (close the gap "
    "first)");
const QString kNoHandles = QStringLiteral(
    "No spare media for a dissolve at this cut: the outgoing clip already plays to the end of "
    "its file and the incoming clip starts at the very beginning of its file, so the dissolve "
    "would not be drawn. Trim a little off either side of the cut first (trim_clip), then add "
    "the transition.");

// Whether the clip's file holds media past its out point. Unknown lengths and
// stills count as spare: a still can be held as long as the dissolve needs.
bool hasTailHandle(const ProjectState& state, const VideoClip& clip) {
  for (const MediaAsset& asset : state.library) {
    if (asset.url != clip.sourceURL) continue;
    if (asset.isImage) return true;
    return asset.duration - (clip.sourceStart + clip.sourceDuration) > kNoHandle;
  }
  return true;
}

// The clip the cut after `outgoing` leads into: the first clip of its track,
// by start, that begins within 0.02 s of its end.
const VideoClip* incomingClip(const ProjectState& state, const VideoClip& outgoing) {
  const double cut = outgoing.timelineEnd();
  const VideoClip* best = nullptr;
  for (const VideoClip& c : state.clips) {
    if (c.track != outgoing.track || c.id == outgoing.id) continue;
    if (!TimeTolerance::meetAtCut(c.timelineStart, cut)) continue;
    if (!best || c.timelineStart < best->timelineStart) best = &c;
  }
  return best;
}

QCoro::Task<ToolResult> addTransition(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  const auto id = ToolInput::id(input, QStringLiteral("afterClipId"));
  if (!id)
    co_return ToolResult::fromJson(ToolOutput::error(QStringLiteral("afterClipId required")));
  const double duration = std::min(
      std::max(ToolInput::number(input, QStringLiteral("durationSeconds")).value_or(0.5), 0.1),
      3.0);
  const ProjectState& state = context.store->state();
  const auto clip = std::find_if(state.clips.begin(), state.clips.end(),
                                 [&](const VideoClip& c) { return c.id == *id; });
  if (clip == state.clips.end()) co_return ToolResult::fromJson(ToolOutput::error(kNoCut));
  const VideoClip* incoming = incomingClip(state, *clip);
  if (!incoming) co_return ToolResult::fromJson(ToolOutput::error(kNoCut));
  const bool outgoingSpare = hasTailHandle(state, *clip);
  const bool incomingSpare = incoming->sourceStart > kNoHandle;
  if (!outgoingSpare && !incomingSpare)
    co_return ToolResult::fromJson(ToolOutput::error(kNoHandles));
  // The same dissolve already at this cut: nothing to change, nothing to record.
  const double cut = clip->timelineEnd();
  for (const Transition& t : state.transitions)
    if (t.track == clip->track && TimeTolerance::meetAtCut(t.time, cut) && t.duration == duration)
      co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
  if (!edit.run(*context.store,
                [&](ProjectStore& s) { return EditorOps::addTransition(*id, duration, s); }))
    co_return ToolResult::fromJson(ToolOutput::error(kNoCut));
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
}

QCoro::Task<ToolResult> removeTransition(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  const auto id = ToolInput::id(input, QStringLiteral("transitionId"));
  if (!id)
    co_return ToolResult::fromJson(ToolOutput::error(QStringLiteral("transitionId required")));
  if (!edit.run(*context.store,
                [&](ProjectStore& s) { return EditorOps::removeTransition(*id, s); }))
    co_return ToolResult::fromJson(ToolOutput::error(QStringLiteral("No transition with that id")));
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
}

QCoro::Task<ToolResult> addMarker(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  const auto at = ToolInput::number(input, QStringLiteral("atSeconds"));
  if (!at) co_return ToolResult::fromJson(ToolOutput::error(QStringLiteral("atSeconds required")));
  const QString name = ToolInput::text(input, QStringLiteral("name")).value_or(QString());
  // An add where a marker already stands keeps that marker (the editor's M
  // key is the toggle, not this tool): a given name renames it.
  const ProjectState& state = context.store->state();
  if (const qsizetype i = EditorOps::markerNear(state, *at); i >= 0) {
    const Marker existing = state.markers.at(i);
    const bool rename = !name.isEmpty() && name != existing.name;
    if (rename && edit.apply(*context.store, [&](ProjectState& s) {
          if (const qsizetype j = s.markers.indexOfId(existing.id); j >= 0)
            s.markers[j].name = name;
        }) == EditTools::Edit::Outcome::cancelled)
      co_return ToolResult::fromJson(EditTools::stoppedError());
    const QString when = ToolOutput::decimalText(ToolOutput::r3(existing.time));
    co_return ToolResult::fromJson(QJsonObject{
        {"ok", true},
        {"markerId", uuidText(existing.id)},
        {"existing", true},
        {"atSeconds", ToolOutput::r3(existing.time)},
        {"name", rename ? name : existing.name},
        {"note", rename ? QStringLiteral("A marker already stood at ") + when +
                              QStringLiteral(" s; it was kept and renamed. No marker was added.")
                        : QStringLiteral("A marker already stands at ") + when +
                              QStringLiteral(" s; it was kept as it is. No marker was added.")}});
  }
  const QUuid id =
      edit.run(*context.store, [&](ProjectStore& s) { return EditorOps::addMarker(*at, name, s); });
  if (id.isNull()) co_return ToolResult::fromJson(EditTools::stoppedError());
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}, {"markerId", uuidText(id)}});
}

QCoro::Task<ToolResult> setInOut(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  ProjectStore& store = *context.store;
  if (ToolInput::boolean(input, QStringLiteral("clear")).value_or(false)) {
    edit.apply(store, [](ProjectState& s) {
      s.inPoint.reset();
      s.outPoint.reset();
    });
    co_return ToolResult::fromJson(QJsonObject{{"ok", true}, {"cleared", true}});
  }
  const auto in = ToolInput::number(input, QStringLiteral("inSeconds"));
  const auto out = ToolInput::number(input, QStringLiteral("outSeconds"));
  if (!in && !out)
    co_return ToolResult::fromJson(
        ToolOutput::error(QStringLiteral("Provide inSeconds and/or outSeconds, or clear=true")));
  edit.apply(store, [&](ProjectState& s) {
    if (in) s.inPoint = *in < 0 ? 0.0 : *in;
    if (out) s.outPoint = *out < 0 ? 0.0 : *out;
    if (s.inPoint && s.outPoint && *s.inPoint >= *s.outPoint) {
      // The point this call set stays; the other gives way.
      if (in)
        s.outPoint.reset();
      else
        s.inPoint.reset();
    }
  });
  const ProjectState& after = store.state();
  const auto point = [](const std::optional<double>& p) {
    return p ? QJsonValue(*p) : QJsonValue(QJsonValue::Null);
  };
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true}, {"inPoint", point(after.inPoint)}, {"outPoint", point(after.outPoint)}});
}

}  // namespace

namespace TransitionMarkerTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "add_transition",
          R"(Adds a cross dissolve at the cut right after the given clip. Both sides of the cut must touch (no gap), and each side needs unused source media beyond the cut. 0.3-0.7 s reads as professional. Default length 0.5 s.)",
          {string("afterClipId", R"(The clip whose end is the cut point)"),
           number("durationSeconds", R"(Dissolve length (default 0.5))")},
          {"afterClipId"}),
      {.body = addTransition, .chipLabel = fixed("Adding a dissolve")});
  table.add(tool("remove_transition",
                 R"(Removes a transition by its id; transition ids appear in get_project_state.)",
                 {string("transitionId", R"(Transition id)")}, {"transitionId"}),
            {.body = removeTransition, .chipLabel = fixed("Removing a transition")});
  table.add(
      tool(
          "add_marker",
          R"(Drops a sequence marker on the ruler at a timeline time, optionally named, to point the user at a moment ("best take", "cut here?") instead of writing timestamps in prose.)",
          {number("atSeconds", R"(Timeline time)"),
           string("name", R"(Short label shown on hover)")},
          {"atSeconds"}),
      {.body = addMarker, .chipLabel = [](const Input& in) {
         const auto name = in.string("name");
         if (name && !name->isEmpty())
           return QStringLiteral("Marking \"") + *name + QLatin1Char('"');
         return QStringLiteral("Dropping a marker");
       }});
  table.add(
      tool(
          "set_in_out",
          R"(Sets the sequence in/out range, which exports honour (set it to export a section). Either or both points may be given; clear true removes the range.)",
          {number("inSeconds", R"(Range start)"), number("outSeconds", R"(Range end)"),
           boolean("clear", R"(Clear both points)")}),
      {.body = setInOut, .chipLabel = fixed("Marking the range")});
}

}  // namespace TransitionMarkerTools
