#pragma once
// "find_moments": the spans a story needs across the library and every
// attached source in one call, through the moment search (MomentSearch.h).
// Each moment becomes a row (`row`) in source seconds, with the id of the
// library asset of its file (null for a file that is only on a source), and
// the result tells how much of the attached sources the background indexer
// has looked at so far ("coverage"), so an empty answer can be told from an
// unfinished index.
//
// Thread contract: main thread. The body suspends only while the search
// runs and reads the document again after it.

#include "Agent/Executor/Tools/Footage/MomentSearch.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonObject>

namespace MomentTools {

inline constexpr int kDefaultLimit = 10;
inline constexpr int kMostMoments = 30;
inline constexpr int kNotesCharacters = 200;

void registerTools(ToolBodies::Table& table);  // "find_moments"

// One result row of a moment: "path", "name", "source", "mediaId" (the
// first library asset with the same file, or null), "startSec", "endSec",
// "peakSec" (2 decimals), "score" (3 decimals), "why", "said" when set, and
// "notes" (the first 200 characters of the footage-notes summary) when the
// file has one.
QJsonObject row(const MomentSearch::Moment& moment, const ProjectState& project);

}  // namespace MomentTools
