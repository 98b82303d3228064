#pragma once
// Test access to the playback controller's private state, and small
// documents for its tests.

#include "Engine/Playback/PlaybackController.h"

#include "support/RecordBuilders.h"

#include <memory>

class PlaybackControllerTestPeer {
 public:
  // Drives the controller's clocks from `*uptime` (seconds) instead of the
  // system's.
  static void useUptime(PlaybackController& c, std::shared_ptr<double> uptime) {
    c.previewClock_.setUptimeSource([uptime] { return *uptime; });
  }
  static void tick(PlaybackController& c) { c.tick(); }
  static int rebuildsStarted(const PlaybackController& c) { return c.rebuildsStarted_; }
  static bool rebuildPending(const PlaybackController& c) { return c.pendingRebuild_.isActive(); }
  static bool tickerRunning(const PlaybackController& c) { return c.ticker_.isActive(); }
  static std::optional<qint64> lastStructuralKey(const PlaybackController& c) {
    return c.lastStructuralKey_;
  }
};

namespace PlaybackDocs {

inline VideoClip video(double start, double length, double speed = 1, const QUrl& url = {}) {
  VideoClip c = RecordBuilders::videoClip(
      start, length, 0,
      url.isEmpty() ? QUrl::fromLocalFile(QStringLiteral("/nonexistent/clip.mp4")) : url);
  c.speed = speed;
  return c;
}

inline AudioClip sound(double start, double length, const QUrl& url = {}) {
  return RecordBuilders::audioClip(
      start, length, 0,
      url.isEmpty() ? QUrl::fromLocalFile(QStringLiteral("/nonexistent/s.wav")) : url);
}

}  // namespace PlaybackDocs
