#pragma once
// The shared tracker of offline media. This build does not watch volumes or
// check files yet: it keeps the store and the player that start-up hands it
// and reports nothing offline. Main thread only.

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

class MediaAvailability : public QObject {
  Q_OBJECT

 public:
  static MediaAvailability& shared();

  // Keeps weak references to both; call once at start-up.
  void configure(ProjectStore& store, PlaybackController& playback);

  ProjectStore* store() const { return store_; }
  PlaybackController* playback() const { return playback_; }
  QSet<QUrl> offlineURLs() const { return {}; }

 private:
  QPointer<ProjectStore> store_;
  QPointer<PlaybackController> playback_;
};
