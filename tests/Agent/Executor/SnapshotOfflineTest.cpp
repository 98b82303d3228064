// The snapshot's offline media come from the tracker: its files, its places
// in order, and whether each place's drive is plugged in.

#include "Agent/Executor/SnapshotOffline.h"

#include "Engine/Library/MediaAvailability.h"
#include "Engine/Project/ProjectStore.h"
#include "support/TestSupport.h"
#include "support/VolumeFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(SnapshotOffline, ReadsTheTrackersFilesAndPlaces) {
  VolumeFixture drives;
  const QString drive = drives.plug(QStringLiteral("Card"));
  ProjectState s;
  for (const QString& path : {drive + "/a.mov", drive + "/b.mov", drives.home() + "/c.mov"}) {
    VideoClip c;
    c.name = QStringLiteral("x");
    c.sourceURL = QUrl::fromLocalFile(path);
    c.sourceDuration = 1;
    s.clips.append(c);
  }
  ProjectStore store;
  store.load(s);
  MediaAvailability tracker;
  EXPECT_TRUE(SnapshotOffline::from(tracker).offlineURLs.isEmpty());
  tracker.configure(store, nullptr);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return tracker.offlineURLs().size() == 3; }));

  const SnapshotOfflineMedia mounted = SnapshotOffline::from(tracker);
  EXPECT_EQ(mounted.offlineURLs.size(), 3);
  ASSERT_EQ(mounted.places.size(), 2);
  EXPECT_EQ(mounted.places[0].volumeName, QStringLiteral("Card"));
  EXPECT_TRUE(mounted.places[0].volumeMounted);
  EXPECT_EQ(mounted.places[0].urls.size(), 2);
  EXPECT_FALSE(mounted.places[1].volumeName);

  drives.unplug(QStringLiteral("Card"));
  int refreshes = 0;
  QObject::connect(&tracker, &MediaAvailability::refreshed, [&] { ++refreshes; });
  tracker.refresh();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return refreshes > 0; }));
  EXPECT_FALSE(SnapshotOffline::from(tracker).places[0].volumeMounted);
}

}  // namespace
