#pragma once
// What a tool body works on: the objects the executor holds. Pointers are
// not owned; `store` is always set, `persistence` is absent in the outside
// agents' executor (tools that manage project files answer "not available"
// there). `magnetic` is the editor's magnet setting when the call began: the
// edits that pack the primary track take it from here. `caller` is who runs
// the tool (the executor's own caller): a tool that runs further tools hands
// it on or narrows it. `services` are the neighbours the tool families
// call (ToolServices::of reads them; none means the defaults). `takes` are
// the application's take stores, set wherever a tool may open or change an
// audition group (the generation, caption and enhancement tools use them).
// `reference` is what the reference tools remember between calls of the
// executor (ReferenceSession.h); shared by the copies of one context.
// Main thread only.

#include "Agent/Executor/CallerPolicy.h"

#include <memory>

class Exporter;
class PlaybackController;
class ProjectPersistence;
class ProjectStore;
class TakeStores;
struct ReferenceSession;
struct ToolServices;

struct ToolContext {
  ProjectStore* store = nullptr;
  PlaybackController* playback = nullptr;
  Exporter* exporter = nullptr;
  ProjectPersistence* persistence = nullptr;
  bool magnetic = false;
  ToolCaller caller = ToolCaller::chatAgent;
  std::shared_ptr<const ToolServices> services{};
  TakeStores* takes = nullptr;
  std::shared_ptr<ReferenceSession> reference{};
};
