#include "Engine/Playback/PreviewTimeline.h"
#include "PlaybackTestPeer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using PlaybackDocs::video;

QUrl file(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/media/") + name); }

VideoClip at(double start, double length, qint64 track, const char* name = "a.mp4") {
  VideoClip c = video(start, length, 1, file(name));
  c.track = track;
  return c;
}

QList<double> starts(const PreviewTimeline& t) {
  QList<double> out;
  for (const auto& l : t.layers) out.append(l.start);
  return out;
}

TEST(PreviewTimeline, ClipLayersFollowTheTrackRules) {
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> edit;
    QList<double> starts;
  } cases[] = {
      {"an empty document", [](ProjectState&) {}, {}},
      {"a clip on track 5 of a two-track document",
       [](ProjectState& s) { s.clips = {at(1, 2, 5)}; },
       {1}},
      {"a disabled track draws nothing",
       [](ProjectState& s) {
         s.clips = {at(0, 2, 0), at(0, 2, 1)};
         s.disabledVideoTracks = {1};
       },
       {0}},
      {"a clip starting 10 ms before the previous ends is left out",
       [](ProjectState& s) {
         s.clips = {at(0, 2, 0), at(1.99, 2, 0)};
       },
       {0}},
      {"4 ms before is still drawn",
       [](ProjectState& s) {
         s.clips = {at(0, 2, 0), at(1.996, 2, 0)};
       },
       {0, 1.996}},
      {"tracks in order, each in time order",
       [](ProjectState& s) {
         s.clips = {at(5, 1, 1), at(3, 1, 0), at(0, 1, 1)};
       },
       {3, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    c.edit(s);
    EXPECT_EQ(starts(PreviewTimeline::make(s)), c.starts);
  }
}

TEST(PreviewTimeline, ClipValuesAreNormalised) {
  ProjectState s;
  VideoClip slow = at(0, 3, 0);
  slow.speed = 0;
  slow.opacity = 1.4;
  ClipTransform nearly;
  nearly.x = 0.00005;
  slow.transform = nearly;
  VideoClip other = at(0, 2, 1);
  other.opacity = -0.2;
  ClipTransform flipped;
  flipped.flipH = true;
  other.transform = flipped;
  s.clips = {slow, other};
  s.frameRate = 240;
  s.ratio = CanvasRatio::vertical;
  const PreviewTimeline t = PreviewTimeline::make(s);
  ASSERT_EQ(t.layers.size(), 2);
  EXPECT_EQ(t.layers[0].end, 3) << "speed 0 plays the source length at speed 1";
  EXPECT_EQ(t.layers[0].speed, 1);
  EXPECT_EQ(t.layers[0].opacity, 1);
  EXPECT_FALSE(t.layers[0].transform);
  EXPECT_EQ(t.layers[1].opacity, 0);
  EXPECT_TRUE(t.layers[1].transform);
  EXPECT_EQ(t.layers[1].zIndex, 1);
  EXPECT_EQ(t.frameRate, 120);
  EXPECT_EQ(t.renderSize, QSize(1080, 1920));
  s.frameRate = 0;
  EXPECT_EQ(PreviewTimeline::make(s).frameRate, 1);
}

TEST(PreviewTimeline, TransitionsAddDissolveLayersFromTheHandles) {
  struct Case {
    const char* name;
    double inSourceStart;
    double transition;
    bool outInLibrary;
    double h;  // 0: no layers
  } cases[] = {
      {"3 s of handle both sides, 1 s transition", 3, 1, true, 0.5},
      {"incoming clip from source 0: hard cut", 0, 1, true, 0},
      {"h of exactly 0.03 s adds nothing", 0.03, 1, true, 0},
      {"outgoing file missing from the library: its handle is the duration", 3, 0.8, false, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip out = at(0, 4, 0, "out.mp4");
    out.sourceStart = 1;
    VideoClip in = at(4, 4, 0, "in.mp4");
    in.sourceStart = c.inSourceStart;
    s.clips = {out, in};
    if (c.outInLibrary) {
      MediaAsset a;
      a.url = out.sourceURL;
      a.duration = 8;  // 3 s after the out-point
      s.library = {a};
    }
    Transition tr;
    tr.time = 4;
    tr.duration = c.transition;
    s.transitions = {tr};
    const PreviewTimeline t = PreviewTimeline::make(s);
    if (c.h == 0) {
      EXPECT_EQ(t.layers.size(), 2);
      continue;
    }
    ASSERT_EQ(t.layers.size(), 4);
    const auto& pre = t.layers[2];
    const auto& post = t.layers[3];
    EXPECT_EQ(pre.key.role, 1);
    EXPECT_EQ(pre.key.clipID, in.id);
    EXPECT_NEAR(pre.start, 4 - c.h, 1e-9);
    EXPECT_EQ(pre.end, 4);
    EXPECT_NEAR(pre.sourceTime(4), c.inSourceStart, 1e-9) << "ends where the clip begins";
    EXPECT_EQ(pre.zIndex, 0.25);
    ASSERT_TRUE(pre.opacityRamp);
    EXPECT_EQ(pre.opacityRamp->from, 0);
    EXPECT_EQ(pre.opacityRamp->to, 0.5);
    EXPECT_EQ(post.key.role, 2);
    EXPECT_EQ(post.key.clipID, out.id);
    EXPECT_NEAR(post.end, 4 + c.h, 1e-9);
    EXPECT_EQ(post.sourceTime(4), 5) << "the first source time after the out-point";
    EXPECT_EQ(post.opacityRamp->from, 0.5);
    EXPECT_EQ(post.opacityRamp->to, 0);
  }
}

TEST(PreviewTimeline, MotionPlacementsAndProxies) {
  ProjectState s;
  MotionClip m;
  m.spec.durationSeconds = 0.1;
  m.timelineStart = 2;
  m.track = 2;
  s.motions = {m};
  s.clips = {at(0, 1, 0, "big.mov"), at(1, 1, 0, "big.mov"), at(2, 1, 0, "other.mov"),
             at(3, 1, 0, "wide.mov")};
  int lookups = 0;
  auto services = std::make_shared<RenderServices>();
  services->proxies = [&](const QUrl& u) {
    ++lookups;
    PreviewTimeline::Proxies p;
    if (u == file("big.mov")) p = {file("big-proxy.mov"), file("big-half.mov")};
    if (u == file("wide.mov")) p.half = file("wide-half.mov");  // a half rendition only
    return p;
  };
  PreviewTimeline t = PreviewTimeline::make(s, services);
  EXPECT_EQ(services->proxyFor(file("wide.mov")), std::nullopt);
  EXPECT_EQ(services->smallProxyFor(file("wide.mov")), file("wide-half.mov"));
  EXPECT_EQ(services->smallProxyFor(file("other.mov")), std::nullopt);
  ASSERT_EQ(t.motions.size(), 1);
  EXPECT_NEAR(t.motions[0].end, 2.2, 1e-9);
  EXPECT_EQ(t.motions[0].zIndex, 2.5);
  EXPECT_EQ(t.layers[0].key.url, file("big-proxy.mov"));
  EXPECT_EQ(t.layers[0].sourceURL, file("big.mov"));
  EXPECT_EQ(t.layers[2].key.url, file("other.mov"));
  EXPECT_EQ(t.layers[3].key.url, file("wide.mov"));
  EXPECT_EQ(t.layers[3].halfURL, file("wide-half.mov"));
  EXPECT_EQ(lookups, 3 + 3) << "each file is looked up once per snapshot";

  // A drawable up to 960 on its long side decodes the half renditions.
  PreviewTimeline large = t;
  large.useHalfProxiesFor(QSize(1280, 720));
  EXPECT_EQ(large.layers, t.layers);
  PreviewTimeline small = t;
  small.useHalfProxiesFor(QSize(960, 540));
  EXPECT_EQ(small.layers[0].key.url, file("big-half.mov"));
  EXPECT_EQ(small.layers[2].key.url, file("other.mov"));
  EXPECT_EQ(small.layers[3].key.url, file("wide-half.mov"));
  EXPECT_EQ(small.layers[3].sourceURL, file("wide.mov"));
}

}  // namespace
