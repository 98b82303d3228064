#pragma once
// The reference and look tools: "analyze_reference" (ReferenceAnalysisTool.h)
// and the saved-look tools: "save_style_profile" (a look built from the input
// over what the last analysed reference derived, saved in the look store
// and made the project's active look), "list_style_profiles" (every saved
// look, newest first, the active one marked) and "apply_style_profile" (a
// look's id, or "none" to clear, as the project's active look). The
// document edits go through StoreEdits::setStyleProfile within the call's
// right to write (EditTools::Edit); a look that is active already records
// no step.
//
// The reference analysed last is the executor's (ReferenceSession.h): the
// save tool's base and the fallback reference of the tools that compare
// against one, forgotten when another project is opened.
//
// Thread contract: main thread.

#include "Agent/Executor/ProjectSnapshot.h"
#include "Agent/Executor/Tools/Support/PlanValidator.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/StyleProfile/StyleProfile.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class StyleProfileStore;
struct ReferenceSession;

namespace ReferenceTools {

void registerTools(ToolBodies::Table& table);

struct LastAnalysis {
  StyleReference::Measurements measurements;
  QString path;  // the measured file
};

// The look store a call uses: its context's (ReferenceSeams::looks), else
// StyleProfileStore::shared().
StyleProfileStore& store(const ToolContext& context);

// The type style of the look being saved: `last`'s derived type
// with the input's "textStyleID", "fontFamily", "uppercase" and "textColor"
// over it. A family other than the measured one (ignoring case) clears the
// measured weight, tracking and match score.
StyleProfile::TypeStyle savedTypeStyle(const QJsonObject& input,
                                       const std::optional<LastAnalysis>& last);

// One row of the look list.
QJsonObject profileRow(const StyleProfile& profile, const std::optional<QString>& activeID);

// What the project snapshot reports of a look.
SnapshotLook snapshotLook(const StyleProfile& profile);
// The saved look of `id` in `looks`, as the snapshot reports it; the hook
// get_project_state gives the snapshot.
std::optional<SnapshotLook> lookByID(const QString& id, const StyleProfileStore& looks);

// The measurement of the reference in use: the project's active look's
// (in `looks`), else the session's last analysis's; nothing without either.
std::optional<StyleReference::Measurements> referenceMeasurements(const ProjectState& project,
                                                                  const ReferenceSession& session,
                                                                  const StyleProfileStore& looks);
// What a plan is held to while a reference is in use: a video's shot count
// and the length of its spoken hook (when speech was measured); for a still,
// the shots of its attached shot map and no hook. Nothing without a
// reference or under two shots.
std::optional<PlanValidator::ReferenceContract> referenceContract(const ProjectState& project,
                                                                  const ReferenceSession& session,
                                                                  const StyleProfileStore& looks);

}  // namespace ReferenceTools
