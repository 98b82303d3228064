#include "MediaFixtures.h"

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/Composition.h"

#include <gtest/gtest.h>

namespace {

MediaTime s(double seconds) { return MediaTime::fromSeconds(seconds); }
MediaTimeRange r(double start, double duration) { return {s(start), s(duration)}; }

struct Source {
  MediaAssetPtr asset;
  AssetTrack track;
};

Source sine() {
  const QString path = MediaFixtures::path("sine.wav");
  if (path.isEmpty()) return {};
  auto asset = AssetCache::asset(QUrl::fromLocalFile(path));
  const auto tracks = asset->tracks(MediaType::audio);
  if (!tracks || tracks.value().isEmpty()) return {};
  return {asset, tracks.value().first()};
}

// (target start, target duration, source start, empty) of every segment, in seconds.
struct Seg {
  double at, duration, source;
  bool empty;
};

void expectSegments(const CompositionTrack& track, const std::vector<Seg>& want) {
  ASSERT_EQ(size_t(track.segments().size()), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& got = track.segments()[int(i)];
    EXPECT_EQ(got.empty, want[i].empty);
    EXPECT_NEAR(got.target.start.seconds(), want[i].at, 1e-9);
    EXPECT_NEAR(got.target.duration.seconds(), want[i].duration, 1e-9);
    if (!want[i].empty) {
      EXPECT_NEAR(got.source.start.seconds(), want[i].source, 1e-9);
    }
  }
}

}  // namespace

TEST(Composition, InsertKeepsSplitShiftAndPadSemantics) {
  const Source src = sine();
  ASSERT_TRUE(src.asset) << "fixture";
  Composition comp;
  auto track = comp.addTrack(MediaType::audio);
  ASSERT_TRUE(track->insertTimeRange(r(0, 0.5), src.asset, src.track, s(0)));
  // Past the end: an empty segment pads the gap.
  ASSERT_TRUE(track->insertTimeRange(r(0.5, 0.5), src.asset, src.track, s(2)));
  expectSegments(*track, {{0, 0.5, 0, false}, {0.5, 1.5, 0, true}, {2, 0.5, 0.5, false}});
  // Inside content: the segment is split at the point, the rest moves later by 0.25 s.
  ASSERT_TRUE(track->insertTimeRange(r(0.1, 0.25), src.asset, src.track, s(0.2)));
  expectSegments(*track, {{0, 0.2, 0, false},
                          {0.2, 0.25, 0.1, false},
                          {0.45, 0.3, 0.2, false},
                          {0.75, 1.5, 0, true},
                          {2.25, 0.5, 0.5, false}});
  // 5 ms before the end of a clip (the build's overlap slack) shifts the tail.
  EXPECT_EQ(track->endTime(), s(2.75));
  EXPECT_EQ(comp.duration(), s(2.75));
  // Lookup maps into the source.
  const auto* at = track->segmentAt(s(0.5));
  ASSERT_NE(at, nullptr);
  EXPECT_NEAR(at->sourceSecondsAt(0.5), 0.25, 1e-9);
  EXPECT_EQ(track->segmentAt(s(1.0)), nullptr);  // the gap
}

TEST(Composition, InsertRefusesBadRangesAndUnreadableTracks) {
  const Source src = sine();
  ASSERT_TRUE(src.asset) << "fixture";
  auto missing = AssetCache::asset(QUrl::fromLocalFile(MediaFixtures::folder("gone") + "/x.wav"));
  AssetTrack videoTrack = src.track;
  videoTrack.type = MediaType::video;
  struct Case {
    const char* name;
    MediaTimeRange range;
    MediaAssetPtr asset;
    AssetTrack track;
    MediaTime at;
  };
  const Case cases[] = {
      {"empty range", r(0, 0), src.asset, src.track, s(0)},
      {"negative duration", r(0, -1), src.asset, src.track, s(0)},
      {"invalid time", {MediaTime::invalidTime(), s(1)}, src.asset, src.track, s(0)},
      {"negative insert time", r(0, 1), src.asset, src.track, s(-1)},
      {"file that does not open", r(0, 1), missing, src.track, s(0)},
      {"video track of a sound file", r(0, 1), src.asset, videoTrack, s(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composition comp;
    auto track = comp.addTrack(MediaType::audio);
    EXPECT_FALSE(track->insertTimeRange(c.range, c.asset, c.track, c.at));
    EXPECT_TRUE(track->segments().isEmpty());
  }
  // A range past the file's end is accepted as given (its tail is silence).
  Composition comp;
  auto track = comp.addTrack(MediaType::audio);
  EXPECT_TRUE(track->insertTimeRange(r(0.5, 3), src.asset, src.track, s(0)));
  EXPECT_EQ(track->endTime(), s(3));
}

TEST(Composition, ScaleSplitsAtTheEdgesAndMovesLaterSegments) {
  const Source src = sine();
  ASSERT_TRUE(src.asset) << "fixture";
  Composition comp;
  auto track = comp.addTrack(MediaType::audio);
  ASSERT_TRUE(track->insertTimeRange(r(0, 1), src.asset, src.track, s(0)));
  ASSERT_TRUE(track->insertTimeRange(r(0, 0.5), src.asset, src.track, s(1)));
  // The middle half second of the first segment plays over 1 s.
  ASSERT_TRUE(track->scaleTimeRange(r(0.25, 0.5), s(1)));
  expectSegments(*track, {{0, 0.25, 0, false},
                          {0.25, 1, 0.25, false},
                          {1.25, 0.25, 0.75, false},
                          {1.5, 0.5, 0, false}});
  const auto* mid = track->segmentAt(s(0.75));
  ASSERT_NE(mid, nullptr);
  EXPECT_NEAR(mid->sourceSecondsAt(0.75), 0.5, 1e-9);  // half speed
  EXPECT_EQ(comp.duration(), s(2));
  EXPECT_FALSE(track->scaleTimeRange(r(0, 1), s(0)));
  EXPECT_FALSE(track->scaleTimeRange(r(5, 1), s(2)));  // nothing there
}

TEST(Composition, TrackIdsAreUniqueAndRemovedTracksLeaveNoTrace) {
  Composition comp;
  auto a = comp.addTrack(MediaType::video);
  auto b = comp.addTrack(MediaType::audio);
  comp.removeTrack(b);
  auto c = comp.addTrack(MediaType::audio);
  EXPECT_NE(a->trackID(), c->trackID());
  EXPECT_NE(b->trackID(), c->trackID());
  EXPECT_EQ(comp.track(b->trackID()), nullptr);
  EXPECT_EQ(comp.tracks().size(), 2);
  EXPECT_EQ(comp.tracks(MediaType::audio).size(), 1);
}
