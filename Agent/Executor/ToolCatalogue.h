#pragma once
// The catalogue the model and the outside agents read: the tool definitions
// in the Messages tool form, one server tool ("web_search", which the
// provider runs) and then every registered client tool's definition in the
// catalogue's fixed order (not the families' registration order), plus the
// lists derived from it. Built once
// on first use and shared, immutable, by every run, research sub-task and MCP
// listing; reads are safe from any thread once built.

#include <QJsonArray>
#include <QSet>
#include <QString>

namespace ToolCatalogue {

// Every definition, "web_search" first.
const QJsonArray& definitions();

// The chat agent's list: every definition except "approve_plan".
QJsonArray agentDefinitions();

// The ten tools a research sub-task may call.
const QSet<QString>& researchToolNames();

// The definitions named in `researchToolNames()`, in catalogue order.
QJsonArray researchDefinitions();

// Every definition's "name" ("web_search" and "approve_plan" included).
QSet<QString> toolNames();

}  // namespace ToolCatalogue
