#pragma once
// Keeps the timeline closed while the project has an edit plan that a person
// has not approved: every tool outside `alwaysAllowed()` is refused. Pure;
// callable from any thread.

#include "Engine/Model/EditPlan.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace PlanGate {

// The tools that never wait for approval: the read-only and the
// plan-exempt specs (ToolSpecs), which write without touching the timeline
// (planning, notes, research, the project file), and the tools the provider
// and the outside agents' bridge run themselves.
const QSet<QString>& alwaysAllowed();

// Nothing when the call may run; otherwise the refusal the caller returns as
// the tool's result: {"error", "cause": "plan_not_approved", "retryable":
// false, "planStatus", "note"}. Names compare exactly, letter case included.
std::optional<QJsonObject> refusal(const QString& toolName, const std::optional<EditPlan>& plan);

}  // namespace PlanGate
