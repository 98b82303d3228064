#pragma once
// "write_footage_notes" and "get_footage_notes" (FootageNotesTools.cpp).
// Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QString>

namespace FootageNotesTools {

void registerTools(ToolBodies::Table& table);  // "write_footage_notes", "get_footage_notes"

inline constexpr qsizetype kSummaryCharacters = 600;
inline constexpr qsizetype kNoteCharacters = 200;
inline constexpr qsizetype kQuoteCharacters = 300;
inline constexpr qsizetype kMaxTags = 6;
inline constexpr qsizetype kMaxEntries = 60;  // shots, and quotes, read from one write

inline const QString kSavedNote = QStringLiteral(
    "Saved. These notes persist across runs \u2014 anyone editing this footage later starts from "
    "them.");

}  // namespace FootageNotesTools
