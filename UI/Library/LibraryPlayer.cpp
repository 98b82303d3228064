#include "UI/Library/LibraryPlayer.h"

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Library/LibraryPreview.h"

#include <QFileInfo>

std::unique_ptr<LibraryPlayer> LibraryPlayer::make(const LibraryHit& hit) {
  if (!hit.url || hit.placeholder || LibraryPreview::isImageCard(hit)) return nullptr;
  double length = hit.asset ? hit.asset->duration : 0;
  if (hit.span) length = std::max(length, hit.span->upper);
  if (!(length > 0)) return nullptr;
  const bool sound = !hit.asset || hit.asset->hasAudio;
  return std::unique_ptr<LibraryPlayer>(new LibraryPlayer(*hit.url, length, sound, hit.span));
}

LibraryPlayer::LibraryPlayer(const QUrl& url, double length, bool sound,
                             std::optional<LibraryHit::Span> span)
    : store_(std::make_unique<ProjectStore>()),
      controller_(std::make_unique<PlaybackController>()),
      span_(span) {
  store_->mutate([&](ProjectState& s) {
    MediaAsset asset;
    asset.name = QFileInfo(url.toLocalFile()).completeBaseName();
    asset.url = url;
    asset.duration = length;
    asset.hasAudio = sound;
    s.library.append(asset);
    VideoClip picture;
    picture.name = asset.name;
    picture.sourceURL = url;
    picture.sourceDuration = length;
    picture.isMuted = true;
    s.clips.append(picture);
    if (sound) {
      AudioClip audio;
      audio.name = asset.name;
      audio.sourceURL = url;
      audio.sourceDuration = length;
      audio.volume = kVolume;
      audio.linkID = picture.id;
      s.audio.append(audio);
    }
  });
  controller_->attach(*store_);
  if (span_) {
    controller_->seek(span_->lower);
    connect(controller_.get(), &PlaybackController::currentTimeChanged, this,
            &LibraryPlayer::follow);
  }
  controller_->togglePlayback();
}

LibraryPlayer::~LibraryPlayer() {
  disconnect(controller_.get(), nullptr, this, nullptr);
  controller_->pause();
  controller_.reset();  // before the document it follows
}

PreviewEngine& LibraryPlayer::engine() const { return controller_->engine(); }

void LibraryPlayer::follow(double seconds) {
  if (!span_ || seconds < span_->upper) return;
  ++loops_;
  controller_->seek(span_->lower);
}
