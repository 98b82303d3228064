// The playback controller hands the document's attached sources to their
// indexer at most once per two seconds, whatever the number of revisions
// meanwhile.

#include "PlaybackTestPeer.h"

#include "Engine/Footage/VisualSearch.h"
#include "Engine/Project/ProjectStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>

namespace {

TEST(PlaybackSourceIndexer, RevisionsReachTheIndexerOncePerTwoSeconds) {
  QTemporaryDir card;
  std::atomic<int> scans{0};
  SourceIndexer::Services services;
  // An empty card: each ensure() is one drain of a coarse and a dense scan.
  services.scan = [&](const MediaSource&) {
    ++scans;
    return QList<MediaSources::File>{};
  };
  services.isInstalled = [] { return true; };
  SourceIndexer indexer(services);

  ProjectStore store;
  ProjectState s;
  MediaSource source;
  source.id = QUuid::createUuid();
  source.name = QStringLiteral("CARD");
  source.path = card.path();
  s.sources.append(source);
  store.load(s);
  PlaybackController player;
  player.setSourceIndexer(&indexer);
  QElapsedTimer clock;
  clock.start();
  player.attach(store);
  for (int i = 0; i < 5; ++i) store.mutate([i](ProjectState& d) { d.frameRate = 24 + i; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return scans == 2; }));
  EXPECT_GE(clock.elapsed(), 1800);  // not before the two seconds (a coarse timer may be early)
  EXPECT_TRUE(TestSupport::staysFalse([&] { return scans > 2; }, 2500));
  store.mutate([](ProjectState& d) { d.frameRate = 30; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return scans == 4; }));
}

}  // namespace
