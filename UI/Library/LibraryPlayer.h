#pragma once
// The library preview's own player, on the editor's media layer: a
// one-clip document of the item's file (the picture on V1, its sound on A1
// at volume 0.8) played by a playback controller of its own, whose preview
// engine the card's surface shows. It never touches the project's player
// or document. A span plays from its start and jumps back there each time
// playback reaches its end; a whole file plays once and stops at its end.
// Destroying it stops playback and releases the streams. Main thread.

#include "Engine/Library/LibraryHit.h"

#include <QObject>

#include <memory>
#include <optional>

class PlaybackController;
class PreviewEngine;
class ProjectStore;

class LibraryPlayer : public QObject {
  Q_OBJECT

 public:
  static constexpr double kVolume = 0.8;

  // None for an item without a file, a placeholder, an image, or a file of
  // unknown length with no span.
  static std::unique_ptr<LibraryPlayer> make(const LibraryHit& hit);
  ~LibraryPlayer() override;

  PlaybackController& controller() const { return *controller_; }
  PreviewEngine& engine() const;
  const ProjectStore& document() const { return *store_; }
  const std::optional<LibraryHit::Span>& span() const { return span_; }
  // Each time the span was started again.
  int loops() const { return loops_; }

 private:
  LibraryPlayer(const QUrl& url, double length, bool sound, std::optional<LibraryHit::Span> span);
  void follow(double seconds);

  std::unique_ptr<ProjectStore> store_;
  std::unique_ptr<PlaybackController> controller_;
  std::optional<LibraryHit::Span> span_;
  int loops_ = 0;
};
