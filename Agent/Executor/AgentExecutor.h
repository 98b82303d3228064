#pragma once
// Runs the agent's tool calls over the open project: the single entry through
// which every client tool of the catalogue runs, whoever calls it (the chat
// agent's session, research subagents, the outside agents' bridge, the user's
// own interface, and tools that run a further tool).
//
// One call, in order: a crash breadcrumb is pushed (CrashSentry), the caller's
// limits are checked (CallerPolicy: the chat agent and research subagents
// never approve a plan, research subagents run only their own tools), the
// name is dispatched (ToolDispatch: exact names; any other name gets
// {"error": "Unknown tool: <name>"}), and the breadcrumb is removed again on
// every way out. An exception that escapes a tool body becomes a JSON result
// (ToolFailure) instead of reaching the caller.
//
// A plain value, copied into every task that runs tools; it keeps no state
// of its own beyond the objects it points at. The copies share one
// ReferenceSession (what the reference tools remember), made new with the
// executor; the owner replaces it when another project is opened.
//
// Thread contract: main thread only; `execute` resumes on the main thread.

#include "Agent/Executor/CallerPolicy.h"
#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/ToolResult.h"
#include "Engine/Persistence/ProjectPersistence.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <memory>

class EditorUIState;
class Exporter;
class PlaybackController;
class ProjectStore;
class TakeStores;
struct ReferenceSession;

// A new, empty reference memory (Tools/Reference/ReferenceSession.h).
std::shared_ptr<ReferenceSession> newReferenceSession();

struct AgentExecutor {
  // The outcome of one tool call: a JSON value (failures report themselves
  // inside it with "error" and usually "cause" and "retryable"), or a picture
  // for the model.
  using ToolResult = ::ToolResult;

  ProjectStore* store = nullptr;
  PlaybackController* playback = nullptr;
  Exporter* exporter = nullptr;
  QPointer<ProjectPersistence> persistence;  // set by the application after construction
  // The editor state whose magnet setting the tools follow; set by the
  // application once the window's state exists. Without it the magnet is off.
  QPointer<const EditorUIState> editor;
  // Who runs tools through this executor; the chat agent unless the owner
  // says otherwise (research runners, the outside agents' bridge, the user's
  // own controls).
  ToolCaller caller = ToolCaller::chatAgent;
  // The neighbours the tool families call; none: ToolServices::defaults().
  std::shared_ptr<const ToolServices> services;
  // The application's take stores (not owned); set by the owner.
  TakeStores* takes = nullptr;
  // What the reference tools remember between calls (the last analysis,
  // the shot studies); shared by the copies of this executor.
  std::shared_ptr<ReferenceSession> reference = newReferenceSession();

  // Runs one tool call; never throws.
  QCoro::Task<ToolResult> execute(QString name, QJsonObject input) const;

  // The objects a tool body works on.
  ToolContext context() const;
};
