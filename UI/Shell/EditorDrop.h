#pragma once
// What a drop on the editor does: dropped ".cube" files become looks, the
// first of them applied to the selected video clips; every other dropped
// file goes to the media importer. The outcome is written to the window's
// import notice (EditorUIState::importNotice), the last drop or import to
// finish winning; files chosen in the importers are reported the same way.
//
// Thread contract: run() and importChosen() start and end on the main
// thread; resolving the items and reading ".cube" files happen on pool
// threads in between. A drop whose store or editor state is gone by then
// ends without touching anything.

#include "Engine/Effects/CubeLUT.h"
#include "Engine/Sources/MediaScan.h"
#include "UI/Common/DropItemProvider.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>

class EditorUIState;
class ProjectStore;
struct ProjectState;

namespace EditorDrop {

// The services a drop calls; the defaults are the application's.
struct Services {
  // MediaImport::importFiles with no placement.
  std::function<QCoro::Task<MediaScan::Report>(QList<QUrl>)> importFiles;
  // CubeLUT::importCube; throws CubeLUT::ReadError. Called on a pool thread.
  std::function<CubeLUT::LUT(const QString& path)> importCube;
  // Shows a document in the preview at once (none until the preview engine
  // exists: the player then follows the store as usual).
  std::function<void(const ProjectState&)> updatePreview;
};

struct Context {
  QPointer<ProjectStore> store;
  QPointer<EditorUIState> uiState;
  Services services;  // empty members take the defaults
};

// A look file: the path extension is "cube", in any case.
bool isLookFile(const QUrl& url);

// The drop task over the items of one drop.
QCoro::Task<> run(Context context, DropItemProviders providers);

// Applies the first of `luts` to the selected video clips in one undoable
// change and sets the notice. Main thread.
void applyLooks(const Context& context, const QList<CubeLUT::LUT>& luts);

// The media file importer's choice (File › Import…, the header's Import):
// imported, and its report set as the notice, as for a drop: refused files
// are named, and a clean import clears the notice.
QCoro::Task<> importChosen(Context context, QList<QUrl> urls);

// A folder chosen to import whole (File › Import Folder…): imported, and
// its outcome set as the notice, as for a dropped folder.
QCoro::Task<> importFolder(Context context, QUrl folder);

}  // namespace EditorDrop
