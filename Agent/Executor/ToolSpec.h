#pragma once
// Everything the agent's machinery knows about one client tool: its
// definition as the model reads it, its body, and the facts the run, the plan
// gate, the outside agents' access rule and the generation failure guard
// read. A tool's family states its specs beside its bodies (the family's
// `registerTools`); the catalogue, the dispatch and every list of tools with
// a property are derived from the registered specs (ToolSpecs).

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/ToolResult.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// A tool body: takes its own copies, never throws, returns one result.
using ToolBody = QCoro::Task<ToolResult> (*)(ToolContext context, QJsonObject input);

struct ToolSpec {
  // What the run tells the model when the watchdog abandons the call.
  enum class Advice {
    recheckState,  // the app may be under load: re-read the project first
    slowSound,     // the sound service is slow: keep editing, retry once at the end
  };

  QString name;
  ToolBody body = nullptr;  // none: not available in this build
  // Only reads: never changes the project (its document, files or notes).
  // Seeking and playing count as reads.
  bool readOnly = false;
  // Writes, but leaves the timeline alone, so it runs before a plan is
  // approved (the read-only tools always do).
  bool planExempt = false;
  // Watchdog seconds of a call run on its own (calls side by side get
  // ToolCallRules::kSideBySideSeconds).
  double timeLimit = 150;
  Advice advice = Advice::recheckState;
  // Spends the user's credits at a hosted service: the generation failure
  // guard stops it after repeated failures.
  bool paid = false;
  // A read that may run side by side with others of its kind.
  bool parallelSafe = false;
  // What the chat shows while the call runs; none: the name in words.
  ToolChipLabels::Rule chipLabel{};
  // {"name", "description", "input_schema"} (ToolSchema::tool); its "name"
  // is `name`.
  QJsonObject definition{};
};
