#include "Agent/Executor/Tools/Reference/ReferenceTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceFidelityTools.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/StyleProfile/StyleProfileStore.h"

#include <QJsonArray>

namespace ReferenceTools {
namespace {

ToolResult lookResult(QJsonObject o) { return ToolResult::fromJson(std::move(o)); }

// Non-empty text under `key`, else nothing.
std::optional<QString> filledText(const QJsonObject& input, const QString& key) {
  const std::optional<QString> text = ToolInput::text(input, key);
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

StyleProfile baseLook(const std::optional<LastAnalysis>& last) {
  if (last) return StyleProfile::derived(last->measurements, QString());
  StyleProfile empty;
  empty.type = StyleProfile::TypeStyle{};
  return empty;
}

QCoro::Task<ToolResult> saveStyleProfile(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const std::optional<QString> name = filledText(input, QStringLiteral("name"));
  if (!name) co_return lookResult(ToolOutput::error(QStringLiteral("Give the look a name.")));

  const std::shared_ptr<ReferenceSession> session = ReferenceSession::of(context);
  const std::optional<LastAnalysis> last = session->lastAnalysis;
  StyleProfile look = baseLook(last);
  look.id = StyleProfile::newID();
  look.createdAt = StyleProfile::wholeSecondNow();
  look.name = *name;
  if (const auto source = filledText(input, QStringLiteral("sourceName")))
    look.sourceName = *source;
  if (const auto feel = filledText(input, QStringLiteral("feel"))) look.feel = *feel;
  const auto number = [&](const char* key, double& field) {
    if (const auto n = ToolInput::number(input, QLatin1String(key))) field = *n;
  };
  number("targetShotSeconds", look.pacing.targetShotSeconds);
  number("cutsPerMinute", look.pacing.cutsPerMinute);
  number("exposure", look.grade.exposure);
  number("contrast", look.grade.contrast);
  number("saturation", look.grade.saturation);
  number("temperature", look.grade.temperature);
  number("lift", look.grade.lift);
  number("gain", look.grade.gain);
  if (const auto bpm = ToolInput::number(input, QStringLiteral("bpm"))) look.music.bpm = *bpm;
  if (const auto brief = filledText(input, QStringLiteral("musicBrief"))) look.music.brief = *brief;
  look.type = savedTypeStyle(input, last);
  if (last && !last->path.isEmpty()) look.referencePath = last->path;

  if (edit.cancelled()) co_return lookResult(EditTools::stoppedError());
  if (!store(context).save(look))
    co_return lookResult(ToolOutput::error(
        QStringLiteral("Couldn't save the look: the looks folder isn't writable or the disk is "
                       "full.")));
  if (!StoreEdits::setStyleProfile(edit, *context.store, look.id) && edit.cancelled())
    co_return lookResult(EditTools::stoppedError());
  co_return lookResult(QJsonObject{{QStringLiteral("ok"), true},
                                   {QStringLiteral("id"), look.id},
                                   {QStringLiteral("name"), look.name},
                                   {QStringLiteral("active"), true},
                                   {QStringLiteral("feel"), look.feel}});
}

QCoro::Task<ToolResult> listStyleProfiles(ToolContext context, QJsonObject) {
  const std::optional<QString> active = context.store->state().styleProfileID;
  QJsonArray rows;
  for (const StyleProfile& p : store(context).profiles()) rows.append(profileRow(p, active));
  co_return lookResult(QJsonObject{{QStringLiteral("profiles"), rows}});
}

QCoro::Task<ToolResult> applyStyleProfile(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const QString id =
      ToolInput::text(input, QStringLiteral("profileId")).value_or(QString()).trimmed();
  if (id.isEmpty())
    co_return lookResult(ToolOutput::error(
        QStringLiteral("Give a profileId from list_style_profiles, or 'none' to clear.")));
  ProjectStore& project = *context.store;
  if (id.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
    if (project.state().styleProfileID &&
        !StoreEdits::setStyleProfile(edit, project, std::nullopt) && edit.cancelled())
      co_return lookResult(EditTools::stoppedError());
    co_return lookResult(
        QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("active"), QJsonValue::Null}});
  }
  const std::optional<StyleProfile> look = store(context).profile(id);
  if (!look)
    co_return lookResult(ToolOutput::error(QStringLiteral("No saved look has the id ") + id +
                                           QStringLiteral(". Call list_style_profiles.")));
  if (project.state().styleProfileID != look->id &&
      !StoreEdits::setStyleProfile(edit, project, look->id))
    co_return lookResult(EditTools::stoppedError());
  co_return lookResult(QJsonObject{{QStringLiteral("ok"), true},
                                   {QStringLiteral("active"), profileRow(*look, look->id)}});
}

}  // namespace

StyleProfileStore& store(const ToolContext& context) {
  StyleProfileStore* set = ReferenceSeams::of(context).looks;
  return set ? *set : StyleProfileStore::shared();
}

StyleProfile::TypeStyle savedTypeStyle(const QJsonObject& input,
                                       const std::optional<LastAnalysis>& last) {
  StyleProfile::TypeStyle type =
      last ? StyleProfile::derived(last->measurements, {}).type : StyleProfile::TypeStyle{};
  if (const auto style = filledText(input, QStringLiteral("textStyleID"))) type.styleID = *style;
  if (const auto family = filledText(input, QStringLiteral("fontFamily"))) {
    if (family->compare(type.fontFamily.value_or(QString()), Qt::CaseInsensitive) != 0) {
      type.fontWeight.reset();
      type.tracking.reset();
      type.fontMatchScore.reset();
    }
    type.fontFamily = *family;
  }
  if (const auto caps = input.value(QStringLiteral("uppercase")); caps.isBool())
    type.uppercase = caps.toBool();
  if (const auto colour = filledText(input, QStringLiteral("textColor"))) type.colorHex = *colour;
  return type;
}

QJsonObject profileRow(const StyleProfile& p, const std::optional<QString>& activeID) {
  QJsonObject row{{QStringLiteral("id"), p.id},
                  {QStringLiteral("name"), p.name},
                  {QStringLiteral("feel"), p.feel},
                  {QStringLiteral("sourceName"), p.sourceName},
                  {QStringLiteral("isActive"), activeID && *activeID == p.id}};
  if (p.pacing.targetShotSeconds > 0) {
    row.insert(QStringLiteral("targetShotSeconds"), p.pacing.targetShotSeconds);
    row.insert(QStringLiteral("cutsPerMinute"), p.pacing.cutsPerMinute);
  }
  if (p.type.styleID) row.insert(QStringLiteral("textStyleID"), *p.type.styleID);
  return row;
}

SnapshotLook snapshotLook(const StyleProfile& p) {
  SnapshotLook l;
  l.name = p.name;
  l.feel = p.feel;
  l.exposure = p.grade.exposure;
  l.contrast = p.grade.contrast;
  l.saturation = p.grade.saturation;
  l.temperature = p.grade.temperature;
  l.lift = p.grade.lift;
  l.gain = p.grade.gain;
  l.targetShotSeconds = p.pacing.targetShotSeconds;
  l.shortestShotSeconds = p.pacing.shortestShotSeconds;
  l.longestShotSeconds = p.pacing.longestShotSeconds;
  l.cutsPerMinute = p.pacing.cutsPerMinute;
  l.textStyleID = p.type.styleID;
  l.musicBrief = p.music.brief;
  l.bpm = p.music.bpm;
  return l;
}

std::optional<SnapshotLook> lookByID(const QString& id, const StyleProfileStore& looks) {
  if (const std::optional<StyleProfile> p = looks.profile(id)) return snapshotLook(*p);
  return std::nullopt;
}

std::optional<StyleReference::Measurements> referenceMeasurements(const ProjectState& project,
                                                                  const ReferenceSession& session,
                                                                  const StyleProfileStore& looks) {
  if (project.styleProfileID) {
    if (const std::optional<StyleProfile> look = looks.profile(*project.styleProfileID);
        look && look->measured)
      return look->measured;
  }
  if (session.lastAnalysis) return session.lastAnalysis->measurements;
  return std::nullopt;
}

std::optional<PlanValidator::ReferenceContract> referenceContract(const ProjectState& project,
                                                                  const ReferenceSession& session,
                                                                  const StyleProfileStore& looks) {
  const std::optional<StyleReference::Measurements> m =
      referenceMeasurements(project, session, looks);
  if (!m) return std::nullopt;
  PlanValidator::ReferenceContract contract;
  if (!m->isStill) {
    contract.shotCount = int(m->shots.size());
    if (m->speech) contract.hookSeconds = m->speech->hookSeconds;
  } else if (m->shotMap) {
    contract.shotCount = int(m->shotMap->shots.size());
  }
  if (contract.shotCount < 2) return std::nullopt;
  return contract;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "save_style_profile",
          R"(Saves a learned look by name for reuse on other projects and makes it the project's ACTIVE look. Pass only the fields to change from what analyze_reference derived, feel above all (one line in plain words, the way a person describes the video); everything else defaults to the measured values. The measured face (family, weight, tracking) stays unless fontFamily overrides it, and textColor is carried onto unstyled text.)",
          {string("name", R"(What to call it, e.g. 'my TikTok look')"),
           string("sourceName", R"(The reference it came from)"),
           string("feel", R"(One line, plain English, how it feels)"),
           number("targetShotSeconds", R"(Median shot length to aim for)"),
           number("cutsPerMinute", R"(Cut rate measured in the reference)"),
           number("exposure", R"(Grade: stops, -4..4)"), number("contrast", R"(Grade: -100..100)"),
           number("saturation", R"(Grade: -100..100)"),
           number("temperature", R"(Grade: -100..100, positive is warmer)"),
           number("lift", R"(Grade: shadows, -100..100)"),
           number("gain", R"(Grade: highlights, -100..100)"),
           string("textStyleID", R"(A list_text_styles id that matches the reference's type)"),
           string(
               "fontFamily",
               R"(Overrides the measured face. By default the profile keeps the pixel-matched family, weight and tracking from analyze_reference (derived.type / fontMatchSummary); passed only when the match is surely wrong; verify with search_fonts.)"),
           string(
               "textColor",
               R"(The reference's measured text fill (#RRGGBB from typography.look) — carried onto unstyled text)"),
           boolean("uppercase", R"(Reference sets its type in caps)"),
           string("musicBrief", R"(How the music feels, folded into generate_music)"),
           number("bpm", R"(Tempo measured in the reference)")},
          {"name"}),
      {.body = saveStyleProfile,
       .chipLabel = withString("name", "Keeping the ", 24, "Keeping the look", " look")});
  table.add(
      tool(
          "list_style_profiles",
          R"(Lists the looks the user has taught qor, newest first, with the active one marked. Check it at the start of a run: if a look is active, every cut length, grade and text style follows it unless the user says otherwise.)",
          {}),
      {.body = listStyleProfiles, .readOnly = true, .chipLabel = fixed("Browsing the looks")});
  table.add(
      tool(
          "apply_style_profile",
          R"(Makes a saved look active for the project, or clears it with 'none'. Applying changes NO existing clip: it sets the intent later edits follow. Restyle what is already there with set_clip_grade and update_text.)",
          {string("profileId", R"(Id from list_style_profiles, or 'none' to clear)")},
          {"profileId"}),
      {.body = applyStyleProfile, .chipLabel = fixed("Applying the look")});
  ReferenceAnalysisTool::registerTools(table);
  ReferenceFidelityTools::registerTools(table);
}

}  // namespace ReferenceTools
