#pragma once
// The plan file beside an open project: "Trip.qor" gets "Trip.plan.md" in
// the same folder, holding a status comment line, an empty line, the plan's
// markdown and a final line break. A mirror for people and other programs:
// written atomically, never read back. It follows the document's plan
// through write_plan, approval, and the agent's undo and redo: when the
// document no longer has a plan, the file goes.
//
// Write failures are ignored (the plan in the document is what counts).
// Main thread only.

#include "Engine/Model/EditPlan.h"

#include <QByteArray>
#include <QString>

#include <optional>

class ProjectPersistence;

namespace PlanSidecar {

// The plan file of the persistence's open project file; nullopt when there
// is no persistence or the document is untitled.
std::optional<QString> path(const ProjectPersistence* persistence);

// "<!-- qor edit plan · status: <raw status> -->\n\n<markdown>\n", UTF-8.
QByteArray content(const EditPlan& plan);

// Writes the plan file when there is one to write; returns its path.
std::optional<QString> write(const ProjectPersistence* persistence, const EditPlan& plan);

// Brings the plan file in line with `plan`: written when present, removed
// when absent. Nothing without an open project file.
void follow(const ProjectPersistence* persistence, const std::optional<EditPlan>& plan);

}  // namespace PlanSidecar
