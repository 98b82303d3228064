#pragma once
// How editing tools bring files into the library. The import engine reads
// a file against a copy of the document, so a tool's only write is its
// Edit's, after the wait, and a Stop that comes while a file is probed
// leaves the document as it was.
//
// Main thread only.

#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Model/ProjectState.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <optional>

class ProjectStore;

namespace LibraryImport {

// The running app's import services, stopped with the tool call.
MediaImport::Services stoppable(const EditTools::Edit& edit);

// The library's asset for a file, if it holds one.
std::optional<MediaAsset> inLibrary(const ProjectState& state, const QUrl& url);

// True when `error` holds a CancelledError.
bool isCancel(const std::exception_ptr& error);

struct Imported {
  std::optional<MediaAsset> asset;  // set when the file is in the library
  std::exception_ptr error;         // the import's failure
  bool stopped = false;             // the call was stopped or the store went away
  bool cancelled() const { return stopped || isCancel(error); }
};

// A generated sound in the library: the asset already there for its file,
// else the file imported and added as one undoable change through `edit`.
QCoro::Task<Imported> generatedAudio(QPointer<ProjectStore> store, EditTools::Edit edit,
                                     AudioGen::GeneratedAudio audio);

}  // namespace LibraryImport
