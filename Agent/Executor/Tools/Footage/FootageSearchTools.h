#pragma once
// "index_footage" and "search_footage" (FootageSearchTools.cpp). Main
// thread; reading notes and transcripts and the search itself run on the
// footage pool.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Footage/FootageSearch.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Speech/Transcript.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace FootageSearchTools {

void registerTools(ToolBodies::Table& table);  // "index_footage", "search_footage"

// The searchable spans of one file, in the order the search reads them:
// the notes' summary, shots and quotes; with the indexer's record its
// keywords, its own summary (when it differs), moments weighted by
// importance, standouts, content words and sounds; then the transcript's
// sentences.
QList<FootageSearch::Segment> segments(const MediaAsset& asset,
                                       const std::optional<FootageNotes::Notes>& notes,
                                       const std::optional<Transcript>& transcript);

}  // namespace FootageSearchTools
