#include "Engine/Library/LibraryDrop.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/LibraryPanelState.h"
#include "Engine/Library/LibraryPlacement.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sources/MediaSources.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace LibraryDrop {

namespace {

std::optional<MediaAsset> assetAt(const ProjectState& state, const QString& path) {
  for (const MediaAsset& a : state.library)
    if (a.url.path() == path) return a;
  return std::nullopt;
}

}  // namespace

Target target(QPointF point, qreal hScroll, qreal vScroll, const TimelineMetrics& metrics) {
  Target t;
  t.time = (point.x() + hScroll) / metrics.pps;
  const auto lane = metrics.lane(point.y() + vScroll);
  if (!lane)
    t.track = std::min(metrics.videoTrackCount, LibraryPlacement::kLastTrack);
  else
    t.track = lane->kind == TimelineMetrics::Lane::Kind::video ? lane->track : 0;
  return t;
}

Services defaultServices(ProjectStore& store) {
  const LibraryPanelState::Services panel = LibraryPanelState::defaultServices(store);
  return {panel.importFile, panel.isPlaceholder, panel.materialize};
}

QCoro::Task<void> perform(LibraryDragItem item, Target target, ProjectStore& store,
                          EditorUIState& ui, Services services) {
  QPointer<ProjectStore> storeAlive(&store);
  QPointer<EditorUIState> uiAlive(&ui);
  if (item.path.isEmpty()) co_return;
  const QUrl url = QUrl::fromLocalFile(item.path);
  const QString name = QFileInfo(item.path).fileName();
  std::optional<MediaAsset> asset = assetAt(store.state(), url.path());
  if (!asset) {
    // A cloud file not downloaded yet is fetched first, as a click does.
    if (services.isPlaceholder && services.materialize && services.isPlaceholder(item.path)) {
      ui.setImportNotice(QStringLiteral("Fetching %1…").arg(name));
      auto fetching = services.materialize(item.path, LibraryPanelState::kDownloadTimeout);
      const bool local = co_await fetching;
      if (!storeAlive || !uiAlive) co_return;
      if (!local) {
        ui.setImportNotice(QStringLiteral("%1 has not finished downloading").arg(name));
        co_return;
      }
    }
    if (services.importFile) {
      auto importing = services.importFile(url);
      co_await importing;
    }
    if (!storeAlive || !uiAlive) co_return;
    asset = assetAt(store.state(), url.path());
  }
  if (!asset) {
    ui.setImportNotice(QStringLiteral("Could not read %1").arg(name));
    co_return;
  }
  // The drop lands on a frame start of the project, as a drag of a clip does.
  const double time = FrameGrid::of(store.state()).snap(target.time);
  const LibraryPlacement::Where where = LibraryPlacement::Where::spot(time, target.track);
  const auto outcome = asset->isImage ? LibraryPlacement::placeStill(*asset, where, store)
                                      : LibraryPlacement::place(*asset, item.span(), where, store);
  if (!outcome) co_return;
  if (!outcome->refused) {
    QSet<QUuid> placed;  // no braced list: g++ 12 destroys its elements twice in a coroutine
    placed.insert(outcome->clipID);
    ui.select(placed, outcome->clipID);
  }
  if (outcome->notice) ui.setImportNotice(outcome->notice);
}

}  // namespace LibraryDrop
