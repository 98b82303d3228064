// How a proxy transcode gives way to playback and to the user, over an
// injected clock whose sleeps move it on.

#include "Engine/Playback/ProxyMediaPacing.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

struct Clock {
  double now = 1000;
  bool playing = false;
  double playingSince = 0;
  double lastTouch = 0;
  std::optional<double> stopPlayingAt;  // the player pauses then (a touch)
  std::vector<double> sleeps;

  ProxyMediaPacing pacing() {
    ProxyMediaPacing p;
    p.playing = [this] { return playing; };
    p.playingSince = [this] { return playingSince; };
    p.lastTouch = [this] { return lastTouch; };
    p.now = [this] { return now; };
    p.sleep = [this](double s) {
      sleeps.push_back(s);
      now += s;
      if (stopPlayingAt && now >= *stopPlayingAt) {
        playing = false;
        lastTouch = now;
        stopPlayingAt.reset();
      }
    };
    return p;
  }
  double slept() const {
    double total = 0;
    for (double s : sleeps) total += s;
    return total;
  }
};

TEST(ProxyMediaPacing, WaitsBeforeEachPicture) {
  struct Case {
    const char* name;
    bool playing;
    double playingFor;  // seconds before now
    double touchedAgo;
    std::vector<double> sleeps;
  } cases[] = {
      {"idle", false, 0, 100, {}},
      {"touched 0.74 s ago", false, 0, 0.74, {0.04}},
      {"touched 0.75 s ago", false, 0, 0.75, {}},
      {"playing for more than 300 s", true, 300.1, 100, {}},
      {"playing for 300 s less a little, touched long ago", true, 299.8, 1000, {0.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clock clock;
    clock.playing = c.playing;
    clock.playingSince = clock.now - c.playingFor;
    clock.lastTouch = clock.now - c.touchedAgo;
    clock.pacing().beforeFrame();
    ASSERT_EQ(clock.sleeps.size(), c.sleeps.size());
    for (size_t i = 0; i < c.sleeps.size(); ++i) EXPECT_DOUBLE_EQ(clock.sleeps[i], c.sleeps[i]);
  }
}

TEST(ProxyMediaPacing, NothingWhilePlayingThenSlowlyAfterThePause) {
  Clock clock;
  clock.playing = true;
  clock.playingSince = clock.now;
  clock.stopPlayingAt = clock.now + 10;
  const ProxyMediaPacing p = clock.pacing();
  p.beforeFrame();  // waits out the playing, then the touch the pause made
  EXPECT_NEAR(clock.slept(), 10.2 + 0.04, 0.31);
  EXPECT_DOUBLE_EQ(clock.sleeps.back(), 0.04);
  // Each picture in the next 0.75 s waits 40 ms; then full pace.
  int slowed = 0;
  for (int frame = 0; frame < 40; ++frame) {
    const size_t before = clock.sleeps.size();
    p.beforeFrame();
    if (clock.sleeps.size() > before) ++slowed;
    clock.now += 0.001;  // the picture itself
  }
  EXPECT_GE(slowed, 17);
  EXPECT_LE(slowed, 18);

  // A stop request ends the wait.
  Clock stopped;
  stopped.playing = true;
  stopped.playingSince = stopped.now;
  ProxyMediaPacing s = stopped.pacing();
  int checks = 0;
  s.stop = [&] { return ++checks > 3; };
  s.beforeFrame();
  EXPECT_EQ(stopped.sleeps.size(), 3u);
}

TEST(ProxyMediaPacing, ProgressAtMostEveryQuarterSecond) {
  Clock clock;
  const ProxyMediaPacing p = clock.pacing();
  std::vector<double> reported;
  ProxyMediaPacing::Progress progress(p, [&](double f) { reported.push_back(f); });
  for (int i = 0; i <= 100; ++i) {
    progress(i / 100.0);
    clock.now += 0.01;
  }
  // 1 s of pictures: the first report, then one per 0.25 s at most.
  ASSERT_GE(reported.size(), 4u);
  ASSERT_LE(reported.size(), 5u);
  EXPECT_DOUBLE_EQ(reported.front(), 0.0);
}

}  // namespace
