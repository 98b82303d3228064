#pragma once
// A library item dropped on the timeline lanes: where it lands (the lane
// and the time under the pointer, moved to the project's nearest frame
// start) and how it gets there (fetched when it is a cloud placeholder,
// imported into the library when it is not there, then placed at that spot
// by LibraryPlacement: a movie as clips, a still image as a 4 s clip).
//
//   pointer over        track
//   video lane n        n
//   an audio lane       0 (V1)
//   no lane             a new track above the highest, at most V8
//
// Thread contract: main thread.

#include "Engine/EditorState/TimelineMetrics.h"
#include "Engine/Library/LibraryDragItem.h"
#include "Engine/Sources/MediaScan.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <functional>

class EditorUIState;
class ProjectStore;

namespace LibraryDrop {

struct Target {
  double time = 0;  // timeline seconds, neither snapped nor clamped
  int track = 0;
  bool operator==(const Target&) const = default;
};

// `point` in the lanes view's own coordinates; the scroll offsets turn it
// into content coordinates.
Target target(QPointF point, qreal hScroll, qreal vScroll, const TimelineMetrics& metrics);

struct Services {
  // The library-only import of one file.
  std::function<QCoro::Task<MediaScan::Report>(QUrl)> importFile;
  std::function<bool(QString)> isPlaceholder;
  std::function<QCoro::Task<bool>(QString, double)> materialize;
};
// Real import, placeholder test and download over `store`.
Services defaultServices(ProjectStore& store);

// Places the dropped item. Notices: "Fetching <name>…", "<name> has not
// finished downloading", "Could not read <name>" and the placement's; a
// placed clip becomes the selection, a refused one leaves it.
QCoro::Task<void> perform(LibraryDragItem item, Target target, ProjectStore& store,
                          EditorUIState& ui, Services services);

}  // namespace LibraryDrop
