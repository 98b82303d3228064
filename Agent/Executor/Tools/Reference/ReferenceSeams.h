#pragma once
// What the reference tools reach outside themselves, for a test to replace:
// one record travels in ToolServices::referenceTools, so a test sets it on
// the context it builds and nothing of it outlives that context. An empty
// member (and a context without the record) is the real one.
//
// Thread contract: read on the main thread by the tool bodies; the members
// run where each family's header says.

#include "Agent/Executor/Tools/Reference/LiftTool.h"
#include "Agent/Executor/Tools/Reference/MotionCompareTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceFidelityTools.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"

class StyleProfileStore;
struct ToolContext;

struct ReferenceSeams {
  // How "analyze_reference" measures a file (the pipeline with `analysis`).
  ReferenceAnalysisTool::Analyzer analyzer;
  // What the measuring pipeline reaches outside the file, for
  // "analyze_reference" and "score_fidelity"; the cancel is the call's.
  StyleReference::AnalysisServices analysis;
  // How a reference link is fetched (LinkFetch::fetchReference).
  ReferenceResolution::Fetcher fetcher;
  // Where study ids come from, and what a study is made with.
  StudyTools::IdSource studyIds;
  StudyTools::Readers studyReaders;
  LiftTool::Seams lift;
  MotionCompareTool::Services motionCompare;
  // How the scaffold installs a font family (QorFonts::ensure).
  ScaffoldTool::FontInstaller fonts;
  // How "score_fidelity" renders (ReferenceFidelityTools::renderPrivately).
  ReferenceFidelityTools::Render render;
  // The saved looks the look tools list, save and apply, and the reference
  // tools read the active look from; none: StyleProfileStore::shared().
  StyleProfileStore* looks = nullptr;

  // The record the context's services carry; an empty one without.
  static const ReferenceSeams& of(const ToolContext& context);
};
