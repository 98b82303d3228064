#include "Agent/Executor/Tools/Picture/GradeTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Picture/SubjectTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/AgentTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Effects/CubeLUT.h"

namespace GradeTools {

namespace {

using ToolOutput::fail;

using EditTools::Edit;

QCoro::Task<ToolResult> setClipGrade(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto clipID = ToolInput::text(input, QStringLiteral("clipId"));
  if (!clipID) co_return fail(QStringLiteral("clipId required"));
  // A name no loaded table has would grade nothing and read as done. The
  // built-in looks are made once per process, here too when the app has not.
  CubeLUT::registerBuiltIns();
  if (const auto lut = ToolInput::text(input, QStringLiteral("lutName"));
      lut && !lut->isEmpty() && !CubeLUT::named(*lut))
    co_return fail(QStringLiteral("No LUT named '") + *lut +
                   QStringLiteral("' is loaded. Call list_luts for the names, or import_lut to "
                                  "add a .cube file."));
  const bool found = StoreEdits::setClipGrade(edit, *context.store,
                                              ToolServices::of(context).storeEdits, *clipID, input);
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (!found) co_return fail(QStringLiteral("Clip not found, or its track is locked"));
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      withMergedProperties(
          tool(
              "set_clip_grade",
              R"(Sets a clip's PRIMARY grade, the base of its look chain; only the fields you pass change. Corrections: exposure in stops, temperature and tint for balance, lift/gamma/gain for tonal placement. Look: contrast (a filmic S-curve), subtractive saturation, the three colour wheels with their amounts, and a LUT (lutName, lutMix). The classic teal/orange 'cinematic' split tone: shadowsHex #1E6F7A at shadowsAmount 20 and highlightsHex #F2B77A at highlightsAmount 18. skinProtect keeps faces out of the look stages. Workflow: read_color first, then correct each clip to a common neutral (its own exposure and balance), then put the same look on all clips. Convert log footage first with input (see detect_cameras). clipId may be 'all'.)",
              {string("clipId", R"(Clip id, or 'all' for every clip)")}, {"clipId"}),
          AgentTools::gradeProps(QString())),
      {.body = setClipGrade, .chipLabel = fixed("Grading the color")});
  table.add(
      tool(
          "detect_subjects",
          R"(Looks at one frame of a clip and reports people boxes, face boxes (with top and bottom) and foreground objects, all as canvas fractions with y down. Call it before aiming a behind-subject title (text level with the face) or choosing a subjectIndex. Fast. The frame defaults to the playhead if it lies inside the clip, else the clip's middle.)",
          {string("clipId", R"(Footage clip id)"),
           number(
               "atSeconds",
               R"(Timeline time to look at (default: playhead if inside the clip, else the clip's middle))")},
          {"clipId"}),
      {.body = SubjectMasking::detectSubjects, .timeLimit = 600});
  table.add(
      withMergedProperties(
          tool(
              "grade_subject",
              R"(Grades, blurs or darkens ONLY a subject of a clip, or only everything except it, in one call. subject names what to isolate in plain words ('person' by default, or things like 'phone', 'the red bag', 'person, hand'); target is "subject" (default) or "background". Any grade inputs follow, with blurRadius (background blur 12-40 px) and vignetteAmount. qor tracks the named subject through the whole clip with a video segmentation model, frame-accurate and holding identity through motion and occlusion. The call returns when the track is in, usually well under a minute, and reports how many frames contain the subject. Clips up to 90 s are covered; a second call on the same clip and subject reuses the cached track. The on-device person matte shows in the preview until the tracked matte lands. Examples: blur the background = target background, blurRadius 24; moody room, natural subject = target background, exposure -0.7, saturation -30; brighter face = target subject, exposure 0.3; make an object pop = that subject, target background, saturation -40. feather defaults to 0.06, at most about 0.2.)",
              {string("clipId", R"(Footage clip id, or 'all')"),
               string("target", R"('subject' (default) or 'background')"),
               string(
                   "subject",
                   R"(What to isolate, in words: 'person' (default), 'phone', 'the red bag', 'person, hand'. Comma-separate to track several as one matte.)"),
               number("subjectIndex",
                      R"(Legacy 'foreground' mode only: which object; omit for all)"),
               number(
                   "feather",
                   R"(Edge softness 0..1, default 0.06 (a few px). Raise for a softer transition, not above ~0.2)"),
               number("amount", R"(Mix 0..100, default 100)"),
               number("blurRadius", R"(Gaussian blur px on the target (background blur: 12-40))"),
               number("vignetteAmount", R"(Darken the target's corners 0..100)")},
              {"clipId"}),
          AgentTools::gradeProps(QString())),
      {.body = SubjectMasking::gradeSubject, .timeLimit = 600});
  table.add(
      tool(
          "track_subject",
          R"(Tracks a named subject through a footage clip and caches the matte WITHOUT applying anything. Use it to show the mask first, to share one subject among later calls (grade_subject, add_text behindSubject, add_clip_effect subjectMode), or to check whether something is in the shot at all. Subjects are named in words ('person', 'phone', 'the red bag'; comma-separated words track several as one matte). Returns frames covered, frames where the subject is present, and the subject key 'track:<words>' for reuse as subject, behindSubject or subjectMode. Clips up to 90 s; repeat calls on the same clip and subject reuse the cache. threshold (detection confidence) 0.1-0.9, default 0.5; lower it to 0.3 when a text prompt finds nothing.)",
          {string("clipId", R"(Footage clip id)"),
           string("subject",
                  R"(What to track, in words: 'person', 'phone', 'the red bag', 'person, hand')"),
           number(
               "threshold",
               R"(Detection confidence 0.1-0.9, default 0.5. Lower to 0.3 if a text prompt finds nothing.)")},
          {"clipId", "subject"}),
      {.body = SubjectMasking::trackSubject, .timeLimit = 600});
}

}  // namespace GradeTools
