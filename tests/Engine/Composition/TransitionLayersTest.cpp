// Transitions in the build: the dissolve's two layers (ramps, times, z,
// source starts) and their composition tracks, the cases that shorten or
// drop a dissolve, and a whole 3 s project with a dissolve built and
// rendered frame by frame.

#include "BuildFixtures.h"

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CompositionBuilder;

namespace {

constexpr double kTol = 1.0 / 600;  // the composition's time grid

VideoClip clip(const QString& path, double timelineStart, double sourceStart, double duration,
               double speed = 1) {
  VideoClip c =
      RecordBuilders::videoClip(timelineStart, duration, 0, QUrl::fromLocalFile(path), {});
  c.sourceStart = sourceStart;
  c.speed = speed;
  return c;
}

const CompositionSegment* onlySegment(const Composition& c, int32_t trackID) {
  const CompositionTrackPtr t = c.track(trackID);
  if (!t) return nullptr;
  const CompositionSegment* found = nullptr;
  for (const CompositionSegment& s : t->segments())
    if (!s.empty) {
      if (found) return nullptr;
      found = &s;
    }
  return found;
}

}  // namespace

TEST(TransitionLayers, DissolvesComeFromTheHandlesAndShortenToWhatTheyHold) {
  const QString movie = BuildFixtures::path("picture10.mp4");  // 10 s
  if (movie.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the fixtures";

  struct Expect {
    bool incoming;  // the pre-roll shows the incoming clip, the post-roll the outgoing
    double start, end, from, to, sourceStart, sourceLength;
  };
  struct Case {
    const char* name;
    std::function<void(ProjectState&, VideoClip& out, VideoClip& in, Transition&)> change;
    bool includeVideo;
    int videoTracks;  // the base, the lane, the dissolve's tracks
    std::vector<Expect> layers;
  };
  // Unchanged: the outgoing clip shows source 5…8 at 0…3 (2 s of tail), the
  // incoming one source 2…4 at 3…5 (2 s of head); a 1 s transition at 3.
  const Case cases[] = {
      {"2 s handles: half of the duration each side",
       [](auto&, auto&, auto&, auto&) {},
       true,
       4,
       {{true, 2.5, 3, 0, 0.5, 1.5, 0.5}, {false, 3, 3.5, 0.5, 0, 8, 0.5}}},
      {"incoming clip from the start of its file: nothing",
       [](auto&, auto&, VideoClip& in, auto&) { in.sourceStart = 0; },
       true,
       2,
       {}},
      {"a 0.03 s head is too short",
       [](auto&, auto&, VideoClip& in, auto&) { in.sourceStart = 0.03; },
       true,
       2,
       {}},
      {"incoming at speed 2 with 0.4 s of head: 0.4 s of source in 0.2 s",
       [](auto&, auto&, VideoClip& in, auto&) {
         in.sourceStart = 0.4;
         in.speed = 2;
       },
       true,
       4,
       {{true, 2.8, 3, 0, 0.5, 0, 0.4}, {false, 3, 3.2, 0.5, 0, 8, 0.2}}},
      {"short tail of the outgoing file",
       [](auto&, VideoClip& out, auto&, auto&) { out.sourceStart = 6.7; },  // ends at 9.7
       true,
       4,
       {{true, 2.7, 3, 0, 0.5, 1.7, 0.3}, {false, 3, 3.3, 0.5, 0, 9.7, 0.3}}},
      {"cut 0.019 s off the clip ends still counts",
       [](auto&, auto&, auto&, Transition& t) { t.time = 3.019; },
       true,
       4,
       {{true, 2.519, 3.019, 0, 0.5, 1.5, 0.5}, {false, 3.019, 3.519, 0.5, 0, 8, 0.5}}},
      {"cut 0.021 s off: ignored",
       [](auto&, auto&, auto&, Transition& t) { t.time = 3.021; },
       true,
       2,
       {}},
      {"speed 0 counts as 1",
       [](auto&, VideoClip& out, VideoClip& in, auto&) { out.speed = in.speed = 0; },
       true,
       4,
       {{true, 2.5, 3, 0, 0.5, 1.5, 0.5}, {false, 3, 3.5, 0.5, 0, 8, 0.5}}},
      {"disabled track",
       [](ProjectState& s, auto&, auto&, auto&) { s.disabledVideoTracks.insert(0); },
       true,
       1,
       {}},
      {"a build without video", [](auto&, auto&, auto&, auto&) {}, false, 1, {}},
      {"cut earlier than the half-length: the pre-roll is refused, the post-roll laid",
       [](auto&, VideoClip& out, VideoClip& in, Transition& t) {
         out.sourceDuration = 0.2;
         in.timelineStart = 0.2;
         t.time = 0.2;
       },
       true,
       3,
       {{false, 0.2, 0.7, 0.5, 0, 5.2, 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    VideoClip out = clip(movie, 0, 5, 3);
    VideoClip in = clip(movie, 3, 2, 2);
    Transition t;
    t.time = 3;
    t.duration = 1;
    c.change(state, out, in, t);
    state.clips = {out, in};
    state.transitions = {t};
    const Built b = buildNow(state, {false, c.includeVideo});
    EXPECT_EQ(b.composition->tracks(MediaType::video).size(), c.videoTracks);
    if (!c.includeVideo) {
      EXPECT_TRUE(b.layers.isEmpty());
      continue;
    }
    const QList<PlacedLayer> extra = b.layers.mid(b.layers.size() - qsizetype(c.layers.size()));
    ASSERT_EQ(b.layers.size(),
              1 + (state.disabledVideoTracks.isEmpty() ? 2 : 0) + qsizetype(c.layers.size()));
    for (size_t i = 0; i < c.layers.size(); ++i) {
      const Expect& e = c.layers[i];
      const PlacedLayer& l = extra[qsizetype(i)];
      SCOPED_TRACE(e.incoming ? "pre-roll" : "post-roll");
      EXPECT_EQ(l.clipID, e.incoming ? in.id : out.id);
      EXPECT_EQ(l.zIndex, 0.25);
      EXPECT_NEAR(l.start, e.start, 2e-3);
      EXPECT_NEAR(l.end, e.end, 2e-3);
      ASSERT_TRUE(l.opacityRamp);
      EXPECT_EQ(*l.opacityRamp, (OpacityRamp{e.from, e.to}));
      EXPECT_TRUE(l.displaySize.isEmpty());
      ASSERT_TRUE(l.sourceStart);
      EXPECT_NEAR(*l.sourceStart, e.sourceStart, 2e-3);
      // Its own track holds exactly the handle, at the layer's time.
      const CompositionSegment* seg = onlySegment(*b.composition, l.trackID);
      ASSERT_NE(seg, nullptr);
      EXPECT_NEAR(seg->target.start.seconds(), e.start, kTol);
      EXPECT_NEAR(seg->target.duration.seconds(), e.end - e.start, kTol);
      EXPECT_NEAR(seg->source.start.seconds(), e.sourceStart, kTol);
      EXPECT_NEAR(seg->source.duration.seconds(), e.sourceLength, kTol);
    }
  }
}

TEST(TransitionLayers, LayersListBaseClipsThenDissolveWithTheirZ) {
  const QString movie = BuildFixtures::path("picture10.mp4");
  if (movie.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the fixtures";
  ProjectState state;
  const VideoClip out = clip(movie, 0, 5, 3);
  const VideoClip in = clip(movie, 3, 2, 2);
  Transition t;
  t.time = 3;
  t.duration = 1;
  state.clips = {in, out};  // document order plays no part
  state.transitions = {t};
  const Built b = buildNow(state, {});
  ASSERT_EQ(b.layers.size(), 5);
  const QList<QUuid> ids{b.layers[0].clipID, out.id, in.id, in.id, out.id};
  const QList<double> zs{-1, 0, 0, 0.25, 0.25};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.layers[i].clipID, ids[i]);
    EXPECT_EQ(b.layers[i].zIndex, zs[i]);
  }
  // The clips keep their own placements.
  EXPECT_EQ(b.layers[1].start, 0);
  EXPECT_EQ(b.layers[1].end, 3);
  EXPECT_EQ(b.layers[2].start, 3);
  EXPECT_EQ(b.layers[2].end, 5);
  // The instructions of the dissolve carry the source time of the handle.
  ASSERT_TRUE(b.videoComposition);
  const QorInstructionPtr during = b.videoComposition->instructionAt(MediaTime::fromSeconds(2.75));
  ASSERT_TRUE(during);
  ASSERT_EQ(during->layers.size(), 2);  // the outgoing clip hides the base
  const QorLayer& pre = during->layers[1];
  ASSERT_TRUE(pre.opacity);
  EXPECT_DOUBLE_EQ(pre.opacity->value(2.75), 0.25);
  EXPECT_DOUBLE_EQ(pre.sourceSeconds(2.75), 1.75);
}

TEST(TransitionLayers, ThreeSecondProjectWithADissolveRendersNinetyFramesInOrder) {
  const QString red =
      BuildFixtures::flatMovie(QStringLiteral("dissolve-red.mp4"), QStringLiteral("red"), 4);
  const QString blue =
      BuildFixtures::flatMovie(QStringLiteral("dissolve-blue.mp4"), QStringLiteral("blue"), 4);
  ASSERT_FALSE(red.isEmpty());
  ASSERT_FALSE(blue.isEmpty());

  // Red 0…1.5 s, blue from 1.5 s (from 1 s into its file); a 1 s dissolve at
  // the cut: blue rises 0 → 0.5 over 1.0…1.5, red falls 0.5 → 0 over 1.5…2.0.
  ProjectState state;
  state.clips = {clip(red, 0, 0, 1.5), clip(blue, 1.5, 1, 1.5)};
  Transition t;
  t.time = 1.5;
  t.duration = 1;
  state.transitions = {t};
  const Built built = buildNow(state, {true, true});
  ASSERT_EQ(built.layers.size(), 5);
  // Drawn at a small size, as the exporter asks for another size.
  const auto vc = makeVideoComposition(built.layers, state, QSize(64, 36), true);
  ASSERT_TRUE(vc);

  VideoCompositionRenderer renderer(*vc, makeCompositionFrameSource(built.composition));
  const auto [error, order, colours] = BuildFixtures::renderCentres(renderer, 90);
  EXPECT_FALSE(error);
  ASSERT_EQ(order.size(), 90);
  for (int i = 0; i < 90; ++i) ASSERT_EQ(order[i], i);

  // The pure pictures as the decoder gives them; mixes are computed from
  // them by hand.
  const QColor r = colours[0];
  const QColor b = colours[89];
  ASSERT_GT(r.red(), 200);
  ASSERT_GT(b.blue(), 200);
  struct Probe {
    int frame;
    double blue;  // weight of the blue picture
  };
  const Probe probes[] = {
      {29, 0},          // 0.967 s: before the dissolve
      {30, 0},          // 1.0 s: the pre-roll at opacity 0
      {40, 1.0 / 3},    // 1.333 s: blue at (1.333 − 1) / 0.5 × 0.5
      {45, 0.5},        // the cut: red at 0.5 over blue
      {52, 22.0 / 30},  // 1.733 s: red at 0.5 − (0.233 / 0.5) × 0.5 = 8 / 30
      {60, 1},          // 2.0 s: after the dissolve
      {89, 1},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.frame);
    const QColor c = colours[p.frame];
    EXPECT_NEAR(c.red(), r.red() * (1 - p.blue) + b.red() * p.blue, 3);
    EXPECT_NEAR(c.green(), r.green() * (1 - p.blue) + b.green() * p.blue, 3);
    EXPECT_NEAR(c.blue(), r.blue() * (1 - p.blue) + b.blue() * p.blue, 3);
  }
}
