#include "Engine/Generation/AudioGenImport.h"

#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/AssetCache.h"

#include <QPointer>

namespace AudioGen {

namespace {

std::optional<MediaAsset> inLibrary(const ProjectStore& store, const QUrl& url) {
  for (const MediaAsset& a : store.state().library)
    if (a.url == url) return a;
  return std::nullopt;
}

}  // namespace

QCoro::Task<MediaAsset> importGenerated(GeneratedAudio audio, ProjectStore* store) {
  const QUrl url = QUrl::fromLocalFile(audio.path);
  if (const std::optional<MediaAsset> held = inLibrary(*store, url)) co_return *held;

  QPointer<ProjectStore> alive(store);
  const MediaAssetPtr file = AssetCache::asset(url);
  const MediaResult<AssetProperties> loaded = co_await file->loadAsync();
  const double seconds =
      loaded.ok() && loaded->duration.isNumeric() ? loaded->duration.seconds() : 0.0;
  if (!(seconds > 0))
    throw QorError::generationFailed(QStringLiteral("Generated file is unreadable"));
  if (!alive) throw QorError::generationFailed(QStringLiteral("The project was closed"));
  // Another import of the same file may have finished meanwhile.
  if (const std::optional<MediaAsset> held = inLibrary(*store, url)) co_return *held;

  const MediaAsset asset = generatedAsset(audio, seconds);
  store->mutate([asset](ProjectState& state) { state.library.append(asset); });
  co_return asset;
}

MediaAsset generatedAsset(const GeneratedAudio& audio, double seconds) {
  MediaAsset asset;
  asset.name = audio.name;
  asset.url = QUrl::fromLocalFile(audio.path);
  asset.duration = seconds;
  asset.hasVideo = false;
  asset.hasAudio = true;
  asset.isImage = false;
  if (audio.beat) {
    asset.bpm = audio.beat->bpm;
    asset.firstDownbeatSec = audio.beat->firstDownbeatSec;
  }
  return asset;
}

}  // namespace AudioGen
