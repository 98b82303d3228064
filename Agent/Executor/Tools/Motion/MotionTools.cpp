// "list_motion_templates", "create_motion_clip" and "update_motion_clip".

#include "Agent/Executor/Tools/Motion/MotionTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Motion/MotionSpecIntake.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SoundPlacement.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Text/TextTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Motion/MotionPatch.h"
#include "Engine/MotionTemplates/MotionTemplates.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/Json.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace MotionTools {

namespace {

using ToolOutput::fail;

using EditTools::Edit;
using ToolInput::text;

constexpr qint64 kTopTrack = 7;

const QString kDeriveNote = QStringLiteral(
    "Start from one of these specs. Keep its durations, easings, unit stagger, type sizes and "
    "the plate/chip/rule it uses for structure; change text, positions, colours and what the "
    "layers are. Then run it through create_motion_clip as `spec`.");
const QString kListNote = QStringLiteral(
    "Pass an id as `template` to create_motion_clip with text/subtext/colorHex/logoAssetId "
    "substitutions — the clip lands fully animated with knobs in the inspector. Refine "
    "afterwards with update_motion_clip if the piece needs to become bespoke.");
const QString kLogoNote = QStringLiteral(
    "This template has a logo slot but no logoAssetId was given — the image layer renders "
    "nothing until you update it with an asset id from get_media_library.");

QJsonArray controlIDs(const MotionSpec& spec) {
  QJsonArray ids;
  for (const MotionControl& c : spec.controls) ids.append(c.id);
  return ids;
}

std::optional<QString> brandField(const ProjectState& state,
                                  std::optional<QString> BrandKit::*field) {
  if (!state.brand) return std::nullopt;
  return (*state.brand).*field;
}

// Installs the project's fonts, then bakes `spec`'s web layers; the notes.
QCoro::Task<QStringList> finishWrite(QPointer<ProjectStore> store, MotionSpec spec) {
  if (store) {
    QCoro::Task<void> fonts = QorFonts::ensureFamilies(store->state());
    co_await std::move(fonts);
  }
  QCoro::Task<QStringList> baking = MotionSpecIntake::bakeWebLayers(store, std::move(spec));
  co_return co_await std::move(baking);
}

// ---- list_motion_templates -------------------------------------------------

QCoro::Task<ToolResult> listMotionTemplates(ToolContext context, QJsonObject input) {
  const ProjectState state = context.store->state();
  QJsonArray templates;
  for (const MotionTemplates::Template& t : MotionTemplates::all())
    templates.append(QJsonObject{{"id", t.id},
                                 {"name", t.name},
                                 {"role", t.role},
                                 {"description", t.description},
                                 {"controls", controlIDs(t.spec)}});
  QJsonObject result{{"templates", templates},
                     {"note", kListNote},
                     {"tokens", MotionSpecIntake::tokens(state).summary()}};
  if (const auto like = text(input, QStringLiteral("like")); like && !like->isEmpty()) {
    QJsonArray derive;
    for (const MotionTemplates::Template& t : MotionTemplates::nearest(*like, 2)) {
      const QJsonObject spec = MotionPatch::tree(t.spec);
      if (findNonFinite(spec)) continue;  // no JSON object to hand over
      derive.append(QJsonObject{{"id", t.id}, {"why", t.description}, {"spec", spec}});
    }
    result.insert("deriveFrom", derive);
    result.insert("deriveNote", kDeriveNote);
  }
  co_return ToolResult::fromJson(result);
}

// ---- create_motion_clip ----------------------------------------------------

struct Chosen {
  MotionSpec spec;
  QList<MotionIssue> warnings;  // only from a model-written spec
  bool fromSpec = false;
  QString logoNote;
  QString error;
};

Chosen chooseDocument(const ProjectState& state, const QJsonObject& input, const QString& name,
                      const QString& prompt) {
  Chosen out;
  if (const auto id = text(input, QStringLiteral("template"))) {
    const std::optional<MotionTemplates::Template> found = MotionTemplates::templateWithID(*id);
    if (!found) {
      out.error = QStringLiteral("Unknown template '") + *id +
                  QStringLiteral("' — call list_motion_templates");
      return out;
    }
    std::optional<QString> color = text(input, QStringLiteral("colorHex"));
    if (!color) color = brandField(state, &BrandKit::accentHex);
    std::optional<QString> logo = text(input, QStringLiteral("logoAssetId"));
    if (!logo) logo = brandField(state, &BrandKit::logoAssetId);
    out.spec = MotionTemplates::instantiate(*found, text(input, QStringLiteral("text")),
                                            text(input, QStringLiteral("subtext")), color, logo);
    for (const MotionLayer& layer : out.spec.layers)
      if (layer.kind == MotionLayer::Kind::image && layer.assetId.value_or(QString()).isEmpty())
        out.logoNote = kLogoNote;
    return out;
  }
  const QJsonValue spec = input.value(QStringLiteral("spec"));
  if (!spec.isObject()) {
    out.error =
        QStringLiteral("Provide a spec object, or a template id (see list_motion_templates)");
    return out;
  }
  MotionSpecIntake::SpecDecode decoded =
      MotionSpecIntake::decodeMotionSpec(state, spec.toObject(), name + u' ' + prompt);
  if (!decoded.decoded()) {
    out.error = decoded.refusal;
    return out;
  }
  out.spec = std::move(*decoded.spec);
  out.warnings = decoded.warnings;
  out.fromSpec = true;
  return out;
}

struct Placed {
  MotionClip clip;
  QString error;
};

// The first free track from the proposed one (the top track unless asked)
// and the legal start nearest the proposed one (the playhead unless asked).
Placed place(MotionClip clip, const ProjectState& state, const QJsonObject& input,
             double playhead) {
  // The integer part of a number, clamped (so 1e300 is the top track too).
  const std::optional<double> asked = ToolInput::number(input, QStringLiteral("track"));
  const double proposed = asked && !std::isnan(*asked)
                              ? std::trunc(*asked)
                              : double(std::max<qint64>(state.videoTrackCount - 1, 0));
  const int from = int(std::clamp(proposed, 0.0, double(kTopTrack)));
  const double at = ToolInput::number(input, QStringLiteral("atSeconds")).value_or(playhead);
  const double duration = clip.duration();
  const int track = PlacementTools::freeVideoTrack(from, at, duration, state);
  if (DocumentQueries::isLockedVideoTrack(state, track))
    return {clip,
            QStringLiteral("Track V") + QString::number(track + 1) + QStringLiteral(" is locked")};
  clip.track = track;
  // The nearest start that overlaps nothing on the track, whatever the
  // order its clips are listed in.
  clip.timelineStart = EditorOps::nearestFreeStart(
      at, duration, DocumentQueries::occupiedSpans(state, track, std::optional<QUuid>(clip.id)));
  return {clip, {}};
}

QCoro::Task<ToolResult> createMotionClip(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const QPointer<ProjectStore> store(context.store);
  const auto name = text(input, QStringLiteral("name"));
  if (!name) co_return fail(QStringLiteral("name is required"));
  const QString prompt = text(input, QStringLiteral("prompt")).value_or(QString());

  const ProjectState state = store->state();
  Chosen chosen = chooseDocument(state, input, *name, prompt);
  if (!chosen.error.isEmpty()) co_return fail(chosen.error);

  MotionClip clip;
  clip.name = *name;
  clip.prompt = prompt;
  clip.spec = chosen.spec;
  const double playhead = context.playback ? context.playback->playheadOnGrid() : 0.0;
  const Placed placed = place(std::move(clip), state, input, playhead);
  if (!placed.error.isEmpty()) co_return fail(placed.error);
  if (!StoreEdits::createMotionClip(edit, *store, placed.clip))
    co_return ToolResult::fromJson(EditTools::stoppedError());

  QJsonObject result{{"ok", true},
                     {"clipId", uuidText(placed.clip.id)},
                     {"track", ToolOutput::videoTrackLabel(placed.clip.track)},
                     {"timelineStart", ToolOutput::r3(placed.clip.timelineStart)}};
  QCoro::Task<QStringList> finishing = finishWrite(store, chosen.spec);
  const QStringList baked = co_await std::move(finishing);
  if (!baked.isEmpty()) result.insert("webBake", QJsonArray::fromStringList(baked));
  if (store)
    if (const auto report = TextTools::textRenderReport(placed.clip, store->state()))
      result.insert("rendered", *report);
  if (!chosen.spec.controls.isEmpty()) result.insert("controls", controlIDs(chosen.spec));
  if (chosen.fromSpec && !chosen.warnings.isEmpty())
    result.insert("lint", MotionSpecIntake::issuesJson(chosen.warnings));
  result.insert("note",
                chosen.logoNote.isEmpty() ? kInspectNote : chosen.logoNote + u' ' + kInspectNote);
  co_return ToolResult::fromJson(result);
}

// ---- update_motion_clip ----------------------------------------------------

QCoro::Task<ToolResult> updateMotionClip(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const QPointer<ProjectStore> store(context.store);
  const auto clipID = ToolInput::idText(input, QStringLiteral("clipId"));
  if (!clipID)
    co_return fail(QStringLiteral("clipId is required, plus a spec object or a patch array"));
  const ProjectState state = store->state();
  const int index = EditTools::motionIndexByText(state, *clipID);
  if (index < 0) co_return fail(QStringLiteral("Motion clip not found"));
  const MotionClip stored = state.motions.at(index);
  if (DocumentQueries::isItemLocked(state, stored.id))
    co_return fail(QStringLiteral("That clip's track is locked"));

  QJsonObject candidate;
  const QJsonValue spec = input.value(QStringLiteral("spec"));
  const QJsonValue patch = input.value(QStringLiteral("patch"));
  if (spec.isObject()) {
    candidate = spec.toObject();
  } else if (patch.isArray() && !patch.toArray().isEmpty()) {
    const MotionPatch::Result patched =
        MotionPatch::apply(patch.toArray(), MotionPatch::tree(stored.spec));
    if (!patched.ok())
      co_return fail(QStringLiteral("patch refused (nothing was written): ") + patched.error);
    candidate = patched.tree;
  } else {
    co_return fail(QStringLiteral(
        "Provide a spec object (full rewrite) or a patch array of {op, path, value}"));
  }
  MotionSpecIntake::SpecDecode decoded =
      MotionSpecIntake::decodeMotionSpec(state, candidate, stored.name + u' ' + stored.prompt);
  if (!decoded.decoded()) co_return fail(decoded.refusal);

  const StoreEdits::MotionUpdate update =
      StoreEdits::updateMotionClip(edit, *store, *clipID, *decoded.spec, input);
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (!update.error.isEmpty()) co_return fail(update.error);

  QJsonObject result{{"ok", true}, {"note", kInspectNote}};
  QCoro::Task<QStringList> finishing = finishWrite(store, *decoded.spec);
  const QStringList baked = co_await std::move(finishing);
  if (!baked.isEmpty()) result.insert("webBake", QJsonArray::fromStringList(baked));
  if (!decoded.warnings.isEmpty())
    result.insert("lint", MotionSpecIntake::issuesJson(decoded.warnings));
  co_return ToolResult::fromJson(result);
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "list_motion_templates",
          R"(Lists qor's curated motion templates: complete designed compositions (title cards, lower thirds, logo stings, end cards, stat counters and the like) with animation and controls already tuned. START HERE for any standard motion request: pass the id as template to create_motion_clip. For a bespoke piece, like (what you are about to make, in plain words) returns the 2 closest templates as full specs: derive from one, keeping its timing, curves, sizes and plate/chip vocabulary and changing content, position and colours. Never write a spec from a blank page.)",
          {string(
              "like",
              R"(What you're about to build, e.g. 'three-item list that builds in', 'price comparison card', 'callout arrow at the phone'. Returns the 2 closest templates as full specs to derive from.)")}),
      {.body = listMotionTemplates, .readOnly = true});
  table.add(
      tool(
          "create_motion_clip",
          R"(Creates a motion-graphics clip and places it on the timeline, either from template (with text, subtext, colorHex and logoAssetId substitutions; the brand kit fills colorHex and logoAssetId when you omit them) or from a full MotionSpec in spec, where "@token" values resolve to design tokens. Pick the medium per shot: software or layout on screen (a website, app or editor mock, a form, a navigation bar, a button with a cursor, a dashboard, a chart, a table, a chat, typed text with a caret) is ONE web layer, {"kind":"web","html": a complete HTML document}, never a pile of rectangles and small text. Native layers (text, rect, circle, path, image) are for type-led pieces: titles, lower thirds, counters, quotes, kinetic words. The spec is motion-linted: an error refuses the write and carries the fix; warnings come back as lint. Returns the new clip id: call inspect_motion on it before you finish. Defaults: the playhead and the top video track.)",
          {string("name", R"(Short display name, e.g. 'Logo intro')"),
           string("prompt", R"(The user's plain-English ask, stored for later refinement)"),
           object("spec", R"(The MotionSpec object (omit when using template))"),
           string("template", R"(Template id from list_motion_templates)"),
           string("text", R"(Template substitution: fills the first text layer)"),
           string("subtext", R"(Template substitution: fills the second text layer)"),
           string("colorHex", R"(Template substitution: sets the template's accent control)"),
           string("logoAssetId", R"(Template substitution: image-library asset for the logo slot)"),
           number("atSeconds", R"(Timeline start; defaults to the playhead)"),
           number("track", R"(Video track index; defaults to the top track)")},
          {"name"}),
      {.body = createMotionClip,
       .chipLabel = withString("name", "Animating ", 24, "Building an animation")});
  table.add(
      tool(
          "update_motion_clip",
          R"(Changes a motion clip's spec: spec for a full rewrite, or patch (JSON-patch operations "replace"/"add"/"remove" with JSON-pointer paths, applied in order to the current spec; "/layers/-" appends a layer). A patch touches only what it names, so nothing else changes: prefer it for fixes. The spec is motion-linted like create_motion_clip. prompt is appended to the clip's stored story of requests.)",
          {string("clipId", R"(Motion clip id)"),
           object("spec", R"(The complete new MotionSpec (omit when patching))"),
           array(
               "patch", "object",
               R"(JSON-patch ops, applied in order: {"op": "replace"|"add"|"remove", "path": "/layers/0/animations/1/easing", "value": "expoIn"}. Paths are JSON pointers into the spec; "/layers/-" appends.)"),
           string("name", R"(Optional new display name)"),
           string("prompt", R"(The refinement ask, appended to the clip's story)")},
          {"clipId"}),
      {.body = updateMotionClip, .chipLabel = fixed("Refining the animation")});
  table.add(
      tool(
          "inspect_motion",
          R"(Shows a motion clip over time: a contact sheet of evenly spaced frames across the whole clip in one image, plus a meter measured from the spec (deadPercent, the share of frames where nothing moves; longestStillSeconds; peakElementsInFlight; lintIssues). REQUIRED once after the last change to any motion clip. Done means deadPercent under 30 and no lint errors; make one correction pass, not a loop. Frames in the sheet: 4-20, default 12.)",
          {string("clipId", R"(Motion clip id)"),
           number("count", R"(Frames in the sheet (default 12, 4-20))")},
          {"clipId"}),
      {.body = inspectMotion, .readOnly = true, .chipLabel = fixed("Watching the motion")});
}

}  // namespace MotionTools
