#pragma once
// "assemble_cut" (AssembleCutTool.cpp): an ordered list of source spans of
// library files laid back to back on V1, each with its sound on a linked
// audio clip, as one undo step. Main thread; the only suspensions are the
// speech guard's answers, one edge at a time.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QString>

namespace AssembleCutTool {

void registerTools(ToolBodies::Table& table);  // "assemble_cut"

inline constexpr qsizetype kMaxSpans = 100;
inline constexpr double kShortestSpan = 0.15;  // seconds of source a span keeps at least
inline constexpr double kMaxSpeechShift = 0.75;

// The error of a call whose linked sound finds no unlocked audio track
// free under its span (A1 to A8): the whole cut is refused.
inline const QString kNoFreeAudioTrack = QStringLiteral("No free audio track for the linked sound");

}  // namespace AssembleCutTool
