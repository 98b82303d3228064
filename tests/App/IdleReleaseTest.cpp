// The idle release: the heap is trimmed once the home is shown and again
// after a project loads, and the milestones the idle-memory benchmark waits
// for are logged with the document's item count.

#include "App/IdleRelease.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QWidget>

#include <mutex>

namespace {

class LogLines {
 public:
  LogLines() {
    Log::setSink([this](const QString& line) {
      std::lock_guard g(lock_);
      lines_.append(line);
    });
  }
  ~LogLines() { Log::setSink(nullptr); }
  int count(const QString& part) {
    std::lock_guard g(lock_);
    int n = 0;
    for (const QString& l : lines_) n += l.contains(part) ? 1 : 0;
    return n;
  }

 private:
  std::mutex lock_;
  QStringList lines_;
};

TEST(IdleRelease, ReleasesAfterTheHomeAndAfterEveryLoad) {
  qputenv("QOR_MEMORY_LOG", "1");
  LogLines log;
  ProjectStore store;
  PlaybackController playback;
  Exporter exporter;
  IdleRelease release(store, playback, exporter);
  qunsetenv("QOR_MEMORY_LOG");
  QWidget home;
  home.show();
  release.homeShown(home);
  EXPECT_EQ(log.count("memory: home shown"), 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return log.count("memory: released (settled)") == 1; }));

  ProjectState state;
  state.clips = QList<VideoClip>{VideoClip{}, VideoClip{}};
  state.motions = QList<MotionClip>{MotionClip{}};
  store.load(state);
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return log.count("memory: project loaded, 3 items") == 1; }));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return log.count("memory: released (settled)") == 2; }));
}

}  // namespace
