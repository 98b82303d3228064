// LibraryPanelState: selecting an item and placing it with one click.
//
//   situation                          notice
//   selecting a cloud placeholder      "Fetching <name> from <place>…"
//   placing a cloud placeholder        "Fetching <name>…"
//   the download did not finish        "<name> has not finished downloading"
//   a Vavoz result with no file        "Mount <drive> in Vavoz first"
//   the import added nothing           "Could not read <name>"
//   a still image                      "<asset> is in the library. Drag it onto the canvas, or ask
//   qor to place it" sound without picture              "<asset> is in the library. Ask qor where
//   the sound should go" the playhead spot is taken         the placement's notice

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/LibraryPanelState.h"
#include "Engine/Project/ProjectStore.h"

namespace {

std::optional<MediaAsset> assetAt(const ProjectState& state, const QUrl& url) {
  for (const MediaAsset& a : state.library)
    if (a.url.path() == url.path()) return a;
  return std::nullopt;
}

// Braced lists are kept out of the coroutines below: g++ 12 destroys their
// elements twice there.
QList<QUrl> single(const QUrl& url) {
  QList<QUrl> list;
  list.append(url);
  return list;
}

QSet<QUuid> single(const QUuid& id) {
  QSet<QUuid> set;
  set.insert(id);
  return set;
}

}  // namespace

QCoro::Task<bool> LibraryPanelState::fetchPlaceholder(QUrl url, QString name) {
  QPointer<LibraryPanelState> self(this);
  bool local = false;
  if (services_.materialize) {
    auto fetching = services_.materialize(url.toLocalFile(), kDownloadTimeout);
    local = co_await fetching;
  }
  if (!self) co_return false;
  if (!local) notice(QStringLiteral("%1 has not finished downloading").arg(name));
  co_return local;
}

QCoro::Task<void> LibraryPanelState::select(LibraryHit hit) {
  if (!hit.placeholder || !hit.url) {
    setSelected(hit);
    co_return;
  }
  QPointer<LibraryPanelState> self(this);
  const QString name = hit.name();
  notice(QStringLiteral("Fetching %1 from %2…").arg(name, placeWord()));
  const QUrl url = *hit.url;
  auto fetching = fetchPlaceholder(url, name);
  const bool local = co_await fetching;
  if (!self || !local) co_return;
  notice(std::nullopt);
  hit.placeholder = false;
  setSelected(hit);
  if (services_.enqueueIndex) services_.enqueueIndex(single(url));
  rescan();
}

QCoro::Task<void> LibraryPanelState::place(LibraryHit hit) {
  QPointer<LibraryPanelState> self(this);
  const QString name = hit.name();
  if (!hit.url) {
    notice(QStringLiteral("Mount %1 in Vavoz first")
               .arg(hit.vavoz ? hit.vavoz->drive.name : QStringLiteral("the drive")));
    co_return;
  }
  const QUrl url = *hit.url;
  if (hit.placeholder) {
    notice(QStringLiteral("Fetching %1…").arg(name));
    auto fetching = fetchPlaceholder(url, name);
    const bool local = co_await fetching;
    if (!self || !local) co_return;
  }

  std::optional<MediaAsset> asset = hit.asset ? hit.asset : assetAt(store_.state(), url);
  if (!asset) {
    MediaScan::Report report;
    if (services_.importFile) {
      auto importing = services_.importFile(url);
      report = co_await importing;
    }
    if (!self) co_return;
    if (report.imported < 1) {
      notice(QStringLiteral("Could not read %1").arg(name));
      co_return;
    }
    asset = assetAt(store_.state(), url);
    if (!asset) co_return;
  }

  if (asset->isImage) {
    notice(QStringLiteral("%1 is in the library. Drag it onto the canvas, or ask qor to place it")
               .arg(asset->name));
    co_return;
  }
  if (!asset->hasVideo) {
    if (asset->hasAudio)
      notice(QStringLiteral("%1 is in the library. Ask qor where the sound should go")
                 .arg(asset->name));
    co_return;
  }

  const double playhead = services_.playheadTime ? services_.playheadTime() : 0.0;
  const auto outcome = LibraryPlacement::place(*asset, hit.span,
                                               LibraryPlacement::Where::playhead(playhead), store_);
  if (!outcome) co_return;
  // A refused placement (V1 locked) leaves the user's selection alone.
  if (!outcome->refused) ui_.select(single(outcome->clipID), outcome->clipID);
  if (outcome->notice) notice(outcome->notice);
  if (outcome->refused) co_return;
  QVariantMap properties;
  properties.insert(QStringLiteral("source"), placedSource(hit));
  properties.insert(QStringLiteral("span"), hit.span.has_value());
  if (services_.capture) services_.capture(QStringLiteral("library_placed"), properties);
}
