// The playback controller hands the document to the picture index at most
// once per half second, whatever the number of revisions meanwhile.

#include "PlaybackTestPeer.h"

#include "Engine/Footage/VisualIndex.h"
#include "Engine/Project/ProjectStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

TEST(PlaybackVisualIndex, RevisionsReachTheIndexOncePerHalfSecond) {
  QTemporaryDir sidecars;
  VisualIndex::Services services;
  int warmed = 0;
  services.warm = [&] { ++warmed; };  // ensure() warms the models once per call with videos
  services.directory = sidecars.path();
  VisualIndex index(services);

  ProjectStore store;
  ProjectState s;
  s.clips.append(PlaybackDocs::video(0, 4));
  store.load(s);
  PlaybackController player;
  player.setVisualIndex(&index);
  QElapsedTimer clock;
  clock.start();
  player.attach(store);
  for (int i = 0; i < 5; ++i) store.mutate([i](ProjectState& d) { d.frameRate = 24 + i; });
  EXPECT_EQ(warmed, 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return warmed == 1; }));
  EXPECT_GE(clock.elapsed(), 400);  // not before the half second (a coarse timer may be early)
  // Nothing more without another revision.
  EXPECT_TRUE(TestSupport::staysFalse([&] { return warmed > 1; }, 700));
  store.mutate([](ProjectState& d) { d.frameRate = 30; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return warmed == 2; }));
}

}  // namespace
