#pragma once
// "delegate_research" (ResearchTools.cpp): one research subagent
// (ResearchSubagent, beside it) per brief, all at once, their reports
// returned together in brief order. Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

namespace ResearchTools {

void registerTools(ToolBodies::Table& table);  // "delegate_research"

// A library of this many assets or more is big: more briefs run, each with
// more steps.
inline constexpr qsizetype kBigLibrary = 21;
inline constexpr qsizetype kBriefs = 6;
inline constexpr qsizetype kBigBriefs = 10;
inline constexpr int kSteps = 8;
inline constexpr int kBigSteps = 12;

}  // namespace ResearchTools
