#pragma once
// Runs the registered client tools (ToolSpecs: every client tool of the
// catalogue, `ToolCatalogue::definitions()` minus the provider's own
// "web_search"), each through its spec's body. A spec without a body
// answers `notAvailable`.
//
// Names match by exact text equality: case and every character count, with
// no trimming or other normalisation; any other name, the empty one and
// "web_search" included, gets `unknownTool`.
//
// Thread contract: main thread; bodies run on the main thread and resume on
// it after their awaits.

#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/ToolResult.h"
#include "Agent/Executor/ToolSpec.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace ToolBodies {
class Table;
}

namespace ToolDispatch {

// The spec of "get_project_state", whose body lives here.
void registerTools(ToolBodies::Table& table);

// Runs the tool named `name`; unknown names and tools without a body answer
// with their error results, and so does an input whose required key the
// tool's schema types as a number (or integer) but that holds text, an
// array or an object (wrongType). Never throws.
QCoro::Task<ToolResult> run(ToolContext context, QString name, QJsonObject input);
// What run() does once it has looked `name` up: `entry` null answers
// unknownTool, a spec without a body notAvailable, else the wrongType
// check and the body. A test hands it a spec of its own, since every
// catalogued tool may have its body.
QCoro::Task<ToolResult> runEntry(const ToolSpec* entry, ToolContext context, QString name,
                                 QJsonObject input);

// {"error": "<key> must be a number"} for the first required key, in the
// schema's order, that the tool `name` reads as a number but whose value is
// present with another JSON type; nothing when every such key is absent
// (the tool then names what it requires), null, a number or true/false
// (read as 1/0). An optional key of the wrong type still counts as absent
// and takes its default (ToolInput). "study_reference_shot" checks its
// bounds itself (StudyTools::kBoundsError).
std::optional<ToolResult> wrongType(const QString& name, const QJsonObject& input);

// {"error": "Unknown tool: " + name}, the name exactly as received.
ToolResult unknownTool(const QString& name);
// The answer of a catalogued tool whose body is not in this build: an error
// the model must not retry.
ToolResult notAvailable(const QString& name);

}  // namespace ToolDispatch
