#pragma once
// What the editing agent's model is told: the standing system prompt and the
// catalogue of 117 tool definitions in the Messages tool form (one server
// tool, "web_search", then 116 client tools), plus the lists derived from it.
// Everything is built once on first use and shared, immutable, by every run,
// research sub-task and MCP listing; reads are safe from any thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace AgentTools {

// The system prompt: fixed head text, the motion control field lists (sorted),
// fixed tail text. The same string on every read.
const QString& systemPrompt();

// All 117 definitions in the fixed catalogue order.
const QJsonArray& definitions();

// The chat agent's list: every definition except "approve_plan" (116).
QJsonArray agentDefinitions();

// The ten tools a research sub-task may call.
const QSet<QString>& researchToolNames();

// The definitions named in `researchToolNames()`, in catalogue order.
QJsonArray researchDefinitions();

// Every definition's "name" (117, "web_search" and "approve_plan" included).
QSet<QString> toolNames();

// The catalogue's read-only flag: the 37 tools that only read and never
// change the project (its document, files or notes), seeking and playing
// included; "list_takes" is one of the MCP bridge's own tools. The one list behind
// MCPAccess::readOnly() (which calls are edits) and PlanGate::alwaysAllowed() (which never wait for
// approval).
const QSet<QString>& readOnlyToolNames();

// The 19 grade inputs as property schemas, each description led by `prefix`.
QJsonObject gradeProps(const QString& prefix);

// The eight colour-range key properties, each description led by "colorRange:".
QJsonObject keyProps();

}  // namespace AgentTools
