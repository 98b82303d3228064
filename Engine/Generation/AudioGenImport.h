#pragma once
// A generated sound into the project's media library: the library's asset of
// the file when it holds one already, else a new audio asset (its length
// read from the file, its beat grid from the generation) added as one
// undoable step. Main thread.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Model/MediaAsset.h"

#include <QCoroTask>

class ProjectStore;

namespace AudioGen {

// QorError::generationFailed "Generated file is unreadable" when the file's length cannot be
// read or is not above 0 s; the library is then unchanged. `store` must
// outlive the call.
QCoro::Task<MediaAsset> importGenerated(GeneratedAudio audio, ProjectStore* store);

// The library's new asset of a generated sound `seconds` long: named as
// the generation names it, sound only, its beat grid from the generation.
MediaAsset generatedAsset(const GeneratedAudio& audio, double seconds);

}  // namespace AudioGen
