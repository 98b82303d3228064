// The video composition: segments cut at layer boundaries on the 1/600 s
// grid, the occlusion cut that keeps hidden footage from being decoded, and
// the fields carried into each instruction.

#include "Engine/Composition/CompositionBuilder.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>

namespace {

using CompositionBuilder::PlacedLayer;

VideoClip clip(double start, double duration) {
  return RecordBuilders::videoClip(start, duration, 0, RecordBuilders::mediaUrl("a.mp4"), {});
}

PlacedLayer layerFor(const VideoClip& c, int32_t track, double z, QSizeF display = {1920, 1080}) {
  PlacedLayer l;
  l.clipID = c.id;
  l.trackID = track;
  l.zIndex = z;
  l.start = c.timelineStart;
  l.end = c.timelineEnd();
  l.displaySize = display;
  return l;
}

PlacedLayer base(double length) {
  PlacedLayer l;
  l.trackID = 1;
  l.zIndex = -1;
  l.end = length + 1;
  return l;
}

QList<int64_t> starts(const CompositionBuilder::VideoComposition& vc) {
  QList<int64_t> out;
  for (const auto& i : vc.instructions) out.append(i->timeRange.start.value);
  return out;
}

TEST(VideoComposition, CutsSegmentsAtLayerBoundsOnTheTickGrid) {
  ProjectState state;
  const VideoClip c = clip(0, 10);
  state.clips.append(c);
  auto vc = CompositionBuilder::makeVideoComposition({layerFor(c, 2, 0)}, state, {}, false);
  ASSERT_TRUE(vc);
  ASSERT_EQ(vc->instructions.size(), 2);
  EXPECT_EQ(starts(*vc), (QList<int64_t>{0, 6000}));
  EXPECT_EQ(vc->instructions[1]->timeRange.end().value, 6600);
  EXPECT_EQ(vc->instructions[0]->requiredSourceTrackIDs(), QList<int32_t>({2}));
  EXPECT_TRUE(vc->instructions[1]->requiredSourceTrackIDs().isEmpty());
  EXPECT_EQ(vc->renderSize, QSize(1920, 1080));

  // Boundaries go to the nearest tick.
  ProjectState odd;
  VideoClip o = clip(1.0004, 1.0);
  odd.clips.append(o);
  vc = CompositionBuilder::makeVideoComposition({layerFor(o, 2, 0)}, odd, {}, false);
  EXPECT_EQ(starts(*vc), (QList<int64_t>{0, 600, 1200}));

  EXPECT_FALSE(CompositionBuilder::makeVideoComposition({}, state, {}, false));
}

TEST(VideoComposition, FrameDurationFollowsTheProjectRate) {
  struct Case {
    double rate;
    int64_t value;
    int32_t timescale;
  };
  for (Case c : {Case{29.97, 1000, 29970}, Case{240, 1000, 120000}, Case{0.5, 1000, 1000}}) {
    SCOPED_TRACE(c.rate);
    ProjectState state;
    state.frameRate = c.rate;
    const VideoClip v = clip(0, 1);
    state.clips.append(v);
    const auto vc = CompositionBuilder::makeVideoComposition({layerFor(v, 2, 0)}, state, {}, true);
    EXPECT_EQ(vc->frameDurationValue, c.value);
    EXPECT_EQ(vc->frameDurationTimescale, c.timescale);
    EXPECT_TRUE(vc->instructions[0]->exact);
  }
}

TEST(VideoComposition, OcclusionDropsOnlyWhatAFullFrameOpaqueClipHides) {
  struct Case {
    const char* name;
    std::function<void(VideoClip&, PlacedLayer&)> change;
    bool covers;
    QSize canvas = QSize(1920, 1080);
  };
  auto scaled = [](double scale, double x, double y = 0) {
    return [=](VideoClip& c, PlacedLayer&) {
      ClipTransform t;
      t.scale = scale;
      t.x = x;
      t.y = y;
      c.transform = t;
    };
  };
  const Case cases[] = {
      {"plain full-frame clip", [](VideoClip&, PlacedLayer&) {}, true},
      {"opacity 0.99", [](VideoClip& c, PlacedLayer&) { c.opacity = 0.99; }, false},
      {"screen blend", [](VideoClip& c, PlacedLayer&) { c.blendMode = BlendMode::screen; }, false},
      {"kept blur",
       [](VideoClip& c, PlacedLayer&) {
         ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
         blur.blurRadius = 12;
         c.effects.append(blur);
       },
       false},
      {"switched-off blur",
       [](VideoClip& c, PlacedLayer&) {
         ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
         blur.blurRadius = 12;
         blur.enabled = false;
         c.effects.append(blur);
       },
       true},
      {"landscape on a vertical canvas", [](VideoClip&, PlacedLayer&) {}, false, QSize(1080, 1920)},
      {"scale 1.2 moved 0.05", scaled(1.2, 0.05), true},
      {"scale 1.0 moved 0.05", scaled(1.0, 0.05), false},
      {"scale 1.2 moved 0.05 down", scaled(1.2, 0, 0.05), true},
      {"slightly rotated at large scale",
       [](VideoClip& c, PlacedLayer&) {
         ClipTransform t;
         t.scale = 3;
         t.rotateDeg = 0.5;
         c.transform = t;
       },
       false},
      {"transition ramp",
       [](VideoClip&, PlacedLayer& l) {
         l.opacityRamp = {{0, 1}};
       },
       false},
      {"unmeasured display", [](VideoClip&, PlacedLayer& l) { l.displaySize = {}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    VideoClip v = clip(0, 10);
    PlacedLayer l = layerFor(v, 2, 0);
    c.change(v, l);
    state.clips.append(v);
    EXPECT_EQ(CompositionBuilder::coversFrame(l, &v, c.canvas), c.covers);

    // In the composition: while the clip plays, the base below it is cut
    // away exactly when the clip covers the frame; outside it the base stays.
    const auto vc = CompositionBuilder::makeVideoComposition({base(10), l}, state, c.canvas, false);
    ASSERT_TRUE(vc);
    const auto during = vc->instructionAt(MediaTime::make(3000, 600));
    ASSERT_TRUE(during);
    const QList<int32_t> want = c.covers ? QList<int32_t>{2} : QList<int32_t>{1, 2};
    EXPECT_EQ(during->requiredSourceTrackIDs(), want);
    const QList<int32_t> baseOnly{1};
    EXPECT_EQ(vc->instructionAt(MediaTime::make(6300, 600))->requiredSourceTrackIDs(), baseOnly);
  }
}

TEST(VideoComposition, LayersCarryTheirClipsLookAndTiming) {
  ProjectState state;
  VideoClip v = clip(2, 4);
  v.opacity = 1.7;  // clamped
  v.blendMode = BlendMode::overlay;
  v.speed = 0;  // placed at speed 1
  v.sourceStart = 3;
  ClipEffect noop = ClipEffect::make(ClipEffect::Kind::blur);
  noop.enabled = false;
  v.effects.append(noop);
  state.clips.append(v);
  VideoClip w = clip(2, 4);  // same z, listed second: stays above
  state.clips.append(w);
  PlacedLayer ramped = layerFor(w, 3, 0);
  ramped.opacityRamp = {{0, 1}};
  ramped.sourceStart = 9.5;  // a handle
  const auto vc = CompositionBuilder::makeVideoComposition({layerFor(v, 2, 0), ramped}, state,
                                                           QSize(1280, 720), false);
  const auto i = vc->instructionAt(MediaTime::make(1800, 600));
  ASSERT_TRUE(i);
  ASSERT_EQ(i->layers.size(), 2);
  const QorLayer& a = i->layers[0];
  EXPECT_EQ(a.trackID, 2);
  EXPECT_EQ(a.baseOpacity, 1.0);
  EXPECT_EQ(a.blendMode, BlendMode::overlay);
  EXPECT_EQ(a.clipSpeed, 1.0);
  EXPECT_EQ(a.clipStart, 2.0);
  EXPECT_EQ(a.sourceStart, 3.0);
  EXPECT_TRUE(a.effects.isEmpty());
  EXPECT_FALSE(a.opacity);
  const QorLayer& b = i->layers[1];
  ASSERT_TRUE(b.opacity);
  EXPECT_EQ(*b.opacity, (QorLayer::OpacityRamp{2, 6, 0, 1}));
  EXPECT_EQ(b.sourceStart, 9.5);
  EXPECT_EQ(i->renderSize, QSize(1280, 720));

  // The blank base has no clip: defaults.
  const auto only = CompositionBuilder::makeVideoComposition({base(1)}, state, {}, false);
  const QorLayer& bl = only->instructions[0]->layers[0];
  EXPECT_EQ(bl.baseOpacity, 1.0);
  EXPECT_FALSE(bl.sourceURL);
  EXPECT_EQ(bl.clipSpeed, 1.0);
}

TEST(VideoComposition, MotionClipsOfEnabledTracksBecomePlacements) {
  ProjectState state;
  const VideoClip v = clip(0, 4);
  state.clips.append(v);
  MotionClip shown;
  shown.track = 1;
  shown.timelineStart = 1;
  shown.spec.durationSeconds = 0.05;  // at least 0.2 s long
  MotionClip hidden = shown;
  hidden.id = QUuid::createUuid();
  hidden.track = 2;
  state.motions.append(shown);
  state.motions.append(hidden);
  state.disabledVideoTracks.insert(2);
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(QStringLiteral("/media/logo.png"));
  state.library.append(asset);

  const auto vc = CompositionBuilder::makeVideoComposition({layerFor(v, 2, 0)}, state, {}, true);
  for (const auto& i : vc->instructions) {
    ASSERT_EQ(i->motions.size(), 1);  // every segment, unfiltered by time
    const QorMotionPlacement& p = i->motions[0];
    EXPECT_EQ(p.zIndex, 1.5);
    EXPECT_EQ(p.start, 1.0);
    EXPECT_DOUBLE_EQ(p.end, 1.2);
    EXPECT_TRUE(p.exact);
    EXPECT_EQ(p.assetURLs.value(asset.id.toString(QUuid::WithoutBraces).toUpper()), asset.url);
  }
}

}  // namespace
