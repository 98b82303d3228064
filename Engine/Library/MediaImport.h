#pragma once
// Tidying and warming of a project's media right after it is loaded.
// For now every function here does nothing: the media library's import
// engine is not built yet, and callers rely only on their returning.

#include <QCoro/QCoroTask>

class ProjectStore;

namespace MediaImport {

// Re-pairs video clips with their companion audio clips where a pair has
// drifted apart or lost its link: at most one mutate, synchronous, main thread.
void healLinkedPairs(ProjectStore& store);

// Gives video clips whose source carries sound a linked audio clip where
// they have none. Main thread; callers start it and do not await it.
QCoro::Task<void> separateCombinedClips(ProjectStore& store);

// Starts background transcription of at most `limit` library files without a
// cached transcript; returns at once.
void warmTranscripts(ProjectStore& store, int limit);

}  // namespace MediaImport
