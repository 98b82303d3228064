#include "Agent/Executor/Tools/Picture/GradeMatchTool.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/ClipColour.h"
#include "Engine/Color/GradeMatch.h"
#include "Engine/Color/ReferenceLook.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace GradeMatchTool {

namespace {

using ToolOutput::fail;

using EditTools::Edit;
using StyleReference::Look;

struct Target {
  std::optional<ColorRead> read;
  std::optional<TextureRead> texture;
  QList<Look> looks;
  std::optional<QUuid> matchClip;  // the clip whose picture is the target
  QString label;
  QString error;
};

// Steps 1 to 3 of the intake: the match clip, the reference and its looks,
// the given numbers.
QCoro::Task<Target> targetOf(QPointer<ProjectStore> store, QJsonObject input,
                             ClipColour::Services colour) {
  Target t;
  bool fromClip = false;
  if (const auto matchId = ToolInput::id(input, QStringLiteral("matchClipId"))) {
    for (const VideoClip& c : store->state().clips) {
      if (c.id != *matchId) continue;
      fromClip = true;
      t.matchClip = c.id;
      t.label = QStringLiteral("clip ") + c.name;
      t.read = co_await ClipColour::read(store, c, std::nullopt, std::nullopt, colour);
      break;
    }
  }
  if (!store) co_return t;
  if (!fromClip) {
    const ProjectState state = store->state();
    const QList<Look> looks = ReferenceLook::referenceLooks(state);
    const QJsonValue look = input.value(QStringLiteral("look"));
    if (const auto chosen = ReferenceLook::lookNamed(looks, look)) {
      t.read = chosen->read;
      t.texture = chosen->texture;
      t.label = looks.size() >= 2
                    ? QStringLiteral("reference look '") + chosen->name + QStringLiteral("'")
                    : QStringLiteral("the active look");
    } else if (looks.size() >= 2 &&
               (look.isUndefined() || (look.isString() && look.toString().toLower() == u"auto"))) {
      t.looks = looks;
      t.label = QStringLiteral("the nearest of the reference's ") + QString::number(looks.size()) +
                QStringLiteral(" looks, per clip");
    } else if (looks.size() >= 2) {
      QStringList names;
      for (qsizetype i = 0; i < looks.size(); ++i)
        names.append(QString::number(i) + QStringLiteral(": ") + looks.at(i).name);
      t.error = QStringLiteral("No reference look matches '") + valueText(look) +
                QStringLiteral("'. Looks: ") + names.join(QStringLiteral("; "));
      co_return t;
    } else {
      t.read = ReferenceLook::referenceRead(state);
      if (const auto colour = ReferenceLook::referenceColour(state)) t.texture = colour->texture;
      t.label = QStringLiteral("the active look");
    }
  }
  if (const auto ire = ToolInput::number(input, QStringLiteral("targetIRE"))) {
    const bool had = t.read.has_value();
    ColorRead base = had ? *t.read : !t.looks.isEmpty() ? t.looks.first().read : ColorRead::empty();
    ColorRead given = base;
    given.ire = *ire;
    given.median = *ire;
    given.saturation = ToolInput::number(input, QStringLiteral("targetSaturation"))
                           .value_or(had ? base.saturation : 30.0);
    given.warmth = ToolInput::number(input, QStringLiteral("targetWarmth")).value_or(base.warmth);
    if (!had) {
      given.blackPoint = 3;
      given.whitePoint = 96;
      given.range = 55;
    }
    t.read = given;
    t.label = QStringLiteral("the given numbers");
    t.looks.clear();
  }
  co_return t;
}

QJsonObject targetRecord(const ColorRead& r) {
  return {{"median", r.median},
          {"black", r.blackPoint},
          {"white", r.whitePoint},
          {"range", r.range},
          {"warmth", r.warmth},
          {"greenMagenta", r.greenMagenta},
          {"saturation", r.saturation},
          {"shadows", r.shadows.name},
          {"highlights", r.highlights.name},
          {"read", r.read}};
}

QJsonArray array(const QList<QJsonObject>& list) {
  QJsonArray out;
  for (const QJsonObject& o : list) out.append(o);
  return out;
}

QCoro::Task<ToolResult> matchGrade(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const QPointer<ProjectStore> store(context.store);
  const ClipColour::Services colour = ToolServices::of(context).colour;
  const Target target = co_await targetOf(store, input, colour);
  if (!store) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (!target.error.isEmpty()) co_return fail(target.error);
  if (!target.read && target.looks.isEmpty())
    co_return fail(QStringLiteral(
        "No target to match. Either the project's active look must carry measurements "
        "(analyze_reference then save_style_profile), pass matchClipId, or pass targetIRE / "
        "targetSaturation / targetWarmth directly."));

  GradeMatch::Plan plan;
  QStringList warnings;
  if (target.read) plan.target = GradeMatch::sanitized(*target.read, "Reference", warnings);
  for (const Look& look : target.looks) {
    plan.looks.append(look);
    plan.lookTargets.append(GradeMatch::sanitized(
        look.read, QStringLiteral("Look '") + look.name + QStringLiteral("'"), warnings));
  }
  plan.targetTexture = target.texture;
  plan.passes = GradeMatch::passesFrom(ToolInput::number(input, QStringLiteral("maxPasses")));
  plan.matchCast = ToolInput::boolean(input, QStringLiteral("matchCast")).value_or(true);
  plan.matchCurve = ToolInput::boolean(input, QStringLiteral("matchCurve")).value_or(true);
  plan.matchHues = ToolInput::boolean(input, QStringLiteral("matchHues")).value_or(true);
  plan.matchTexture = ToolInput::boolean(input, QStringLiteral("matchTexture")).value_or(true);
  plan.skinProtect = std::clamp(
      ToolInput::number(input, QStringLiteral("skinProtect")).value_or(70.0), 0.0, 100.0);

  const ProjectState start = store->state();
  const auto clipId = ToolInput::text(input, QStringLiteral("clipId"));
  QList<VideoClip> sorted(start.clips.begin(), start.clips.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const VideoClip& a, const VideoClip& b) {
    return a.timelineStart < b.timelineStart;
  });
  for (const VideoClip& c : sorted) {
    if (clipId && *clipId != u"all" && !ToolInput::matchesIdText(*clipId, c.id)) continue;
    if (target.matchClip && c.id == *target.matchClip) continue;
    if (start.lockedVideoTracks.contains(c.track)) continue;
    plan.clips.append(c);
  }
  if (plan.clips.isEmpty())
    co_return fail(QStringLiteral("No clips matched that clipId, or their tracks are locked"));
  const qsizetype selected = plan.clips.size();
  const QList<Look> looks = plan.looks;
  const std::optional<ColorRead> fixed = plan.target;
  const QList<ColorRead> lookTargets = plan.lookTargets;
  const std::optional<TextureRead> texture = plan.targetTexture;

  // The passes write live; the match is recorded as one step at the end.
  GradeMatch::Writer writer;
  writer.state = [store] { return store ? store->state() : ProjectState{}; };
  writer.write = [store, &edit](const std::function<void(ProjectState&)>& change) {
    if (!store || edit.cancelled()) return false;
    ProjectState next = store->state();
    change(next);
    if (!(next == store->state())) store->setState(next);
    return true;
  };
  writer.matteReport = [subjects = ToolServices::of(context).subjects](const VideoClip& clip) {
    return SubjectMasking::bakedReport(subjects, clip);
  };
  const GradeMatch::Reader reader = [store, colour](QList<VideoClip> clips) {
    return ClipColour::readAll(store, std::move(clips), std::nullopt, colour);
  };
  const GradeMatch::Outcome outcome =
      co_await GradeMatch::run(std::move(plan), reader, std::move(writer));
  if (!store) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (outcome.stopped || edit.cancelled()) {
    store->setState(start);
    co_return ToolResult::fromJson(EditTools::stoppedError());
  }
  if (!outcome.anyRead) {
    store->setState(start);
    co_return fail(QStringLiteral(
        "None of the clips could be read: no frame of them rendered, so nothing was matched. "
        "Check that their media is online (get_project_state) and try again."));
  }
  if (!(store->state() == start)) {
    const ProjectState matched = store->state();
    store->setState(start);
    if (!edit.commit(*store, [matched](ProjectState& s) { s = matched; }))
      co_return ToolResult::fromJson(EditTools::stoppedError());
  }

  const ColorRead reported =
      fixed ? *fixed : (!lookTargets.isEmpty() ? lookTargets.first() : ColorRead::empty());
  QJsonObject stages;
  for (auto it = outcome.textureStages.cbegin(); it != outcome.textureStages.cend(); ++it)
    stages.insert(it.key(), it.value());
  const QString note =
      outcome.worstDeltaE < 3
          ? QStringLiteral(
                "Matched: every clip now reads as one picture with the target (ΔE "
                "under 3). LOOK once with compare_to_reference to confirm, then move "
                "on.")
          : QStringLiteral(
                "Matched by measurement: each clip got its own correction, zone casts "
                "went onto its wheels, a residual tone curve was fitted, skin was "
                "shielded. Worst seam ΔE ") +
                ToolOutput::decimalText(outcome.worstDeltaE) +
                QStringLiteral(
                    " — now LOOK: compare_to_reference at two or three times, and "
                    "only call the grade done when the seam reads as one picture.");
  QJsonObject result{
      {"ok", true},
      {"clipsMatched", qint64(selected)},
      {"matchedTo", target.label},
      {"passes", outcome.passesRun},
      {"target", targetRecord(reported)},
      {"measuredBeforeFinalPass", array(outcome.clipRecords)},
      {"seamAfter", array(outcome.seamRecords)},
      {"worstDeltaE", outcome.worstDeltaE},
      {"toneCurvesFitted", outcome.toneCurvesFitted},
      {"hueShiftsFitted", outcome.hueShiftsFitted},
      {"textureStages", stages},
      {"skinProtect",
       std::clamp(ToolInput::number(input, QStringLiteral("skinProtect")).value_or(70.0), 0.0,
                  100.0)},
      {"note", note},
  };
  if (!fixed && !looks.isEmpty()) {
    QJsonArray rows;
    for (qsizetype i = 0; i < looks.size(); ++i) {
      const qint64 matched = std::count(outcome.chosenLook.cbegin(), outcome.chosenLook.cend(), i);
      rows.append(QJsonObject{{"index", qint64(i)},
                              {"name", looks.at(i).name},
                              {"share", looks.at(i).share},
                              {"clipsMatched", matched}});
    }
    result.insert("looks", rows);
  }
  if (texture)
    result.insert("referenceTexture", texture->read);
  else if (!fixed && !looks.isEmpty() && looks.first().texture)
    result.insert("referenceTexture", looks.first().texture->read);
  if (!warnings.isEmpty()) result.insert("referenceWarnings", QJsonArray::fromStringList(warnings));
  co_return ToolResult::fromJson(result);
}

}  // namespace

QString valueText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double:
      return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
      return QStringLiteral("null");
  }
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "match_grade",
          R"(Matches the timeline's colour to a target BY MEASUREMENT: the only correct way to apply a reference's grade. For each clip it reads the rendered picture (read_color), reads the target, and applies the difference:
- exposure from the medians in linear light;
- balance from warmth and green/magenta;
- black and white points onto lift and gain;
- working range onto contrast and saturation;
- the cast of each tonal zone onto the colour wheels, so a teal/orange reference lands as a split tone, not an orange wash.
Skin is protected by default (skinProtect 70). It then re-renders and closes the remaining gap, so every clip gets its own correction. A residual tone curve per clip, histogram-matched on the luma percentiles, makes the roll-off between black and white match too. A seam score gives ΔE (CIE Lab) per clip against the target: under 3 reads as one picture, over 8 is a visible seam.
A blown or crushed reference is matched for balance and cast, but its tonal damage is not copied; referenceWarnings reports it (relay it in one sentence). Targets: the active look (default), another clip (matchClipId, to shot-match a cutaway to the master), or numbers. Never copy the profile's absolute grade numbers onto footage: that double-applies what the footage already has. A reference with several looks (measured.colour.looks) is matched per clip to the look each clip is already nearest, or to one look for every clip with look.
Finish stages follow: hue-targeted moves put foliage and sky where the target keeps them (matchHues), and the reference's measured grain, halation, bloom and vignette land as stages on each clip (matchTexture). LOOK with compare_to_reference before calling the grade done. clipId defaults to 'all' (every unlocked V1 clip). maxPasses 1-4, default 3. matchCurve is owned by this tool: re-runs refine the curve and never stack it.)",
          {string("clipId", R"(One clip, or 'all' (default) for every unlocked V1 clip)"),
           number("maxPasses", R"(Measure-apply-remeasure rounds, 1-4 (default 3))"),
           number(
               "targetIRE",
               R"(Override target brightness 0-100 (defaults to the active look's measured meanIRE))"),
           number("targetSaturation", R"(Override target saturation 0-100)"),
           number("targetWarmth", R"(Override target red-minus-blue warmth)"),
           string(
               "matchClipId",
               R"(Match to THIS clip's rendered picture instead of the reference (shot matching within the timeline))"),
           boolean(
               "matchCast",
               R"(Also match the per-zone cast onto the wheels (default true). false for balance only — exposure, white balance, black/white, saturation.)"),
           boolean(
               "matchCurve",
               R"(Fit a residual master tone curve per clip so the roll-off matches, not just black/white/median (default true). Owned by match_grade: re-runs refine it, never stack.)"),
           number(
               "skinProtect",
               R"(0..100 skin protection written onto each matched clip (default 70; 0 to leave skin to the look))"),
           string(
               "look",
               R"(When the reference has several looks: 'auto' (default — each clip goes to the look it is nearest), an index ('0' is the dominant look), or a word from the look's name ('night', 'warm'))"),
           boolean(
               "matchHues",
               R"(Fit hue-targeted shifts so greens and blues sit where the target's do (default true))"),
           boolean(
               "matchTexture",
               R"(Put the reference's measured grain / halation / vignette on each clip as finish stages (default true; false for scopes only))")}),
      {.body = matchGrade, .timeLimit = 600});
}

}  // namespace GradeMatchTool
