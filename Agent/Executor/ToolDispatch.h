#pragma once
// The one table of the client tools the executor runs: every client tool of
// the catalogue (`AgentTools::definitions()` minus the provider's own
// "web_search"), in dispatch order, each with its body. A tool whose body has
// not landed in this build has none and answers `notAvailable`.
//
// Names match by exact text equality: case and every character count, with
// no trimming or other normalisation; any other name, the empty one and
// "web_search" included, gets `unknownTool`.
//
// Thread contract: main thread; bodies run on the main thread and resume on
// it after their awaits. The table itself is immutable after first use.

#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/ToolResult.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace ToolDispatch {

// A tool body: takes its own copies, never throws, returns one result.
using Body = QCoro::Task<ToolResult> (*)(ToolContext context, QJsonObject input);

struct Entry {
  QString name;
  Body body = nullptr;  // none: not available in this build
};

// All client tools, in dispatch order.
const QList<Entry>& entries();
// The entry named exactly `name`, or nullptr.
const Entry* find(const QString& name);

// Runs the tool named `name`; unknown names and tools without a body answer
// with their error results. Never throws.
QCoro::Task<ToolResult> run(ToolContext context, QString name, QJsonObject input);

// {"error": "Unknown tool: " + name}, the name exactly as received.
ToolResult unknownTool(const QString& name);
// The answer of a catalogued tool whose body is not in this build: an error
// the model must not retry.
ToolResult notAvailable(const QString& name);

}  // namespace ToolDispatch
