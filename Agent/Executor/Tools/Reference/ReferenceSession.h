#pragma once
// What the reference tools remember between calls: the reference analysed
// last, the shot map of the last one only watched remotely, the shot
// studies and the motion comparison's reading of the user's frame. One record belongs to one
// executor on one open project (the chat session's, the outside agents' bridge's): the executor
// makes a new one when it is built and its owner replaces it when another project is opened, so
// nothing analysed or studied for one project reaches the next, and the chat and the bridge never
// see each other's.
//
// A tool body reaches it through its ToolContext (ReferenceSession::of);
// a context that carries none (a test's bare context) gets an empty record
// for that call alone.
//
// Thread contract: main thread, like the tool bodies (no lock).

#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Engine/MeasureRecords/ShotMap.h"

#include <memory>
#include <optional>

struct ToolContext;

struct ReferenceSession {
  // The save tool's base and the fallback reference of the tools that
  // compare against one.
  std::optional<ReferenceTools::LastAnalysis> lastAnalysis;
  // The shot map of the last reference only watched remotely (its link did
  // not download); a local analysis clears it.
  std::optional<StyleReference::ShotMap> lastRemoteShotMap;
  // The studies "study_reference_shot" made, most recent last.
  StudyTools::StudyStore studies;
  // The reading of the user's frame the running type notes of
  // "compare_motion_to_reference" work from, and the one the most recent
  // finished call handed over for its report (MotionGrammar::notes).
  std::optional<ReferenceVision::FrameReading> grammarRead;
  std::optional<ReferenceVision::FrameReading> grammarReadForReport;

  // The record the context carries; a new empty one when it carries none.
  static std::shared_ptr<ReferenceSession> of(const ToolContext& context);
};
