#pragma once
// Bringing media files into the project, and tidying and warming a
// project's media right after it is loaded. The media library's import
// engine is not built yet: importFiles takes nothing in and says so in its
// report, and the tidying functions do nothing; callers rely only on their
// returning.

#include "Engine/Library/MediaScan.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <optional>

class ProjectStore;

namespace MediaImport {

// Where imported media land besides the library.
enum class Placement { libraryOnly, timelineEnd };

// Imports `urls` (files or folders) into the store's media library and, per
// `placement` (none: the importer's default rule), onto the timeline. Main
// thread; problems are reported in the result, never thrown. In this build
// every URL is counted as skipped and the store is left alone.
QCoro::Task<MediaScan::Report> importFiles(QList<QUrl> urls, ProjectStore& store,
                                           std::optional<Placement> placement);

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
