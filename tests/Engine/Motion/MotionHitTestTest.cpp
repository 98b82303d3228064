// Motion hit targets: which clips and layers give targets, in which order,
// with which rectangles and ids; the pick under a point; path resolution
// and group time offsets.

#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionHitTest.h"
#include "Engine/MotionRenderer/MotionRenderFixtures.h"
#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/WebMotionBaker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace MotionRenderFixtures;
using MotionHitTest::Target;

namespace {

const QSize kCanvas(200, 100);

MotionClip clip(QList<MotionLayer> layers, double start = 0, qint64 track = 0,
                double duration = 4) {
  MotionClip c;
  c.spec = spec(std::move(layers));
  c.spec.durationSeconds = duration;
  c.timelineStart = start;
  c.track = track;
  return c;
}

MotionLayer group(QList<MotionLayer> children) {
  MotionLayer g;
  g.kind = MotionLayer::Kind::group;
  g.children = std::move(children);
  return g;
}

QList<Target> targetsAt(const QList<MotionClip>& clips, double time, QSize canvas = kCanvas) {
  return MotionHitTest::targets(clips, canvas, time, {}, scopedPainters());
}

TEST(MotionHitTest, ActiveClipsAndTheirOrder) {
  PaintersScope painters;
  const QList<MotionClip> one = {clip({rect(0.5, 0.5, 0.1)})};
  EXPECT_TRUE(targetsAt(one, 1, QSize(0, 100)).isEmpty()) << "canvas width 0";
  EXPECT_TRUE(targetsAt(one, 1, QSize(200, 0)).isEmpty()) << "canvas height 0";

  const MotionClip brief = clip({rect(0.5, 0.5, 0.1)}, 2, 0, 0.05);
  struct Case {
    const char* name;
    MotionClip clip;
    double time;
    bool active;
  } cases[] = {
      {"a 0.05 s clip at its start", brief, 2, true},
      {"a 0.05 s clip 0.19 s in", brief, 2.19, true},
      {"a 0.05 s clip 0.2 s in", brief, 2.2, false},
      {"before the start", brief, 1.999, false},
      {"a 1 s clip at its end", clip({rect(0.5, 0.5, 0.1)}, 2, 0, 1), 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(targetsAt({c.clip}, c.time).size(), c.active ? 1 : 0);
  }

  const MotionClip upper = clip({rect(0.5, 0.5, 0.2)}, 0, 2);
  const MotionClip lower = clip({rect(0.5, 0.5, 0.4)}, 0, 1);
  const QList<Target> both = targetsAt({upper, lower}, 1);
  ASSERT_EQ(both.size(), 2);
  EXPECT_EQ(both[0].motionID, lower.id) << "track 1 first";
  EXPECT_EQ(both[1].motionID, upper.id);
  EXPECT_EQ(MotionHitTest::hit(both, QPointF(0.5, 0.5))->motionID, upper.id)
      << "the track-2 target wins the pick";
}

TEST(MotionHitTest, TargetsByLayerKind) {
  PaintersScope painters;  // rect, circle, text; no path or image painter
  MotionLayer repeated = rect(0.25, 0.5, 0.1);
  repeated.repeatCount = 4;
  repeated.repeatOffsetX = 0.1;
  MotionLayer text;
  text.text = "Title";
  text.x = 0.5;
  text.y = 0.2;
  MotionLayer video;
  video.kind = MotionLayer::Kind::video;
  video.assetId = "v";
  const MotionClip c = clip({repeated, text, group({rect(0.8, 0.8, 0.05), video})});
  const QList<Target> ts = targetsAt({c}, 1);
  ASSERT_EQ(ts.size(), 3) << "4 repeats give 1 target; groups and videos none of their own";
  EXPECT_EQ(ts[0].path, QList<int>{0});
  EXPECT_EQ(ts[0].rect, QRectF(0.2, 0.4, 0.1, 0.2)) << "20 × 20 px around (50, 50)";
  EXPECT_FALSE(ts[0].isText);
  EXPECT_EQ(ts[1].path, QList<int>{1});
  EXPECT_TRUE(ts[1].isText);
  EXPECT_EQ(ts[1].text, QString("Title"));
  EXPECT_EQ(ts[1].rect, QRectF(0.45, 0.15, 0.1, 0.1));
  EXPECT_EQ(ts[2].path, (QList<int>{2, 0})) << "a group's child";
  EXPECT_EQ(ts[2].id(), uuidText(c.id) + "/2.0/");
  EXPECT_FALSE(ts[2].element);
  EXPECT_FALSE(ts[2].docPxPerFrac);
}

// The web layer's movie, baked by hand: its stills come from a stub. The
// element records a test stores stay in the process's cache under the
// layer's key, so a test that needs none gives its layer a document of its
// own.
struct BakedWebLayer {
  MotionLayer layer;
  QString movie;
  explicit BakedWebLayer(const QString& headline = QStringLiteral("Hi")) {
    layer.kind = MotionLayer::Kind::web;
    layer.html = "<html><body><h1 data-qor-text=\"headline\">" + headline + "</h1></body></html>";
    layer.sizeRel = 0.5;
    movie = WebMotionBaker::moviePath(WebMotionBaker::Job(layer, kCanvas, 4));
    QFile(movie).open(QIODevice::WriteOnly);
    VideoFrameCache::clear();
    VideoFrameCache::setStillDecode([](const QString&, double, CancelFlag) -> MediaResult<QImage> {
      QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::red);
      return image;
    });
  }
  ~BakedWebLayer() {
    TestSupport::waitUntil([] { return VideoFrameCache::pendingCount() == 0; });
    VideoFrameCache::setStillDecode({});
    VideoFrameCache::clear();
    QFile::remove(movie);
  }
};

TEST(MotionHitTest, AWebLayerWithoutElementsIsOneWholeLayerTarget) {
  PaintersScope painters;
  const BakedWebLayer web(QStringLiteral("No record"));
  const MotionRenderer::ExactFramesScope exact(true);  // the still is decoded and waited for
  const QList<Target> ts = targetsAt({clip({rect(0.1, 0.1, 0.05), web.layer})}, 1);
  ASSERT_EQ(ts.size(), 2);
  EXPECT_EQ(ts[1].path, QList<int>{1});
  EXPECT_FALSE(ts[1].isText);
  EXPECT_FALSE(ts[1].text);
  EXPECT_FALSE(ts[1].element);
  EXPECT_EQ(ts[1].rect, QRectF(0.25, 0.25, 0.5, 0.5));
}

// With its elements sidecar read, a web layer gives one target per element
// box at that time, mapped from document pixels through the drawn layer.
TEST(MotionHitTest, ABakedWebLayerGivesATargetPerElement) {
  PaintersScope painters;
  const BakedWebLayer web;
  const MotionRenderer::ExactFramesScope exact(true);
  const WebMotionBaker::Job job(web.layer, kCanvas, 4);
  WebMotionBaker::Elements record;
  record.elements = {{"headline", true, "rgb(0, 0, 0)", "rgba(0, 0, 0, 0)", 20},
                     {"gone", false, {}, {}, 0}};  // listed, in no frame
  for (int f = 0; f < 120; ++f)
    record.add({{{"label", "headline"}, {"x", 20 + f}, {"y", 10}, {"w", 40}, {"h", 20}}}, false);
  WebMotionBaker::Elements::store(job.key(), record);
  const QList<Target> ts = targetsAt({clip({web.layer})}, 1);
  ASSERT_EQ(ts.size(), 1);
  const Target& t = ts[0];
  EXPECT_EQ(t.element, QString("headline"));
  EXPECT_TRUE(t.isText);
  EXPECT_EQ(t.text, QString("Hi"));
  // Frame 30 (1 s at 30 fps): x 50 of the 200 × 100 document, drawn at half
  // size from (50, 25) on the 200 × 100 canvas.
  EXPECT_NEAR(t.rect.x(), (50 + 50 * 0.5) / 200.0, 1e-9);
  EXPECT_NEAR(t.rect.y(), (25 + 10 * 0.5) / 100.0, 1e-9);
  EXPECT_NEAR(t.rect.width(), 40 * 0.5 / 200.0, 1e-9);
  EXPECT_NEAR(t.rect.height(), 20 * 0.5 / 100.0, 1e-9);
  ASSERT_TRUE(t.docPxPerFrac);
  EXPECT_NEAR(t.docPxPerFrac->width(), 400, 1e-9);
  EXPECT_NEAR(t.docPxPerFrac->height(), 200, 1e-9);

  // A document without marked elements gives no target at all.
  WebMotionBaker::Elements::store(job.key(), WebMotionBaker::Elements());
  EXPECT_TRUE(targetsAt({clip({web.layer})}, 1).isEmpty());
}

TEST(MotionHitTest, PickingAPoint) {
  auto target = [](QRectF rect, std::optional<QString> element = std::nullopt) {
    Target t;
    t.rect = rect;
    t.element = element;
    return t;
  };
  const Target wide = target({0, 0, 1, 1});
  const Target big = target({0.4, 0.4, 0.2, 0.1}, QString("big"));       // area 0.02
  const Target small = target({0.45, 0.4, 0.1, 0.1}, QString("small"));  // area 0.01
  const Target same = target({0.45, 0.45, 0.1, 0.1}, QString("same"));   // area 0.01
  const Target box = target({0.25, 0.25, 0.25, 0.25});                   // edges exact in binary
  struct Case {
    const char* name;
    QList<Target> targets;
    QPointF point;
    std::optional<QString> element;
    std::optional<QRectF> rect;
  } cases[] = {
      {"the smallest element wins over a later whole layer",
       {big, small, wide},
       {0.5, 0.45},
       QString("small"),
       std::nullopt},
      {"equal areas: the first listed", {same, small}, {0.5, 0.47}, QString("same"), std::nullopt},
      {"without elements, the last", {wide, box}, {0.3, 0.3}, std::nullopt, box.rect},
      {"the minimum edges belong to the rectangle", {box}, {0.25, 0.25}, std::nullopt, box.rect},
      {"the right edge does not", {box}, {0.5, 0.3}, std::nullopt, std::nullopt},
      {"the bottom edge does not", {box}, {0.3, 0.5}, std::nullopt, std::nullopt},
      {"an empty rectangle holds nothing",
       {target({0.2, 0.2, 0, 0.1})},
       {0.2, 0.25},
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Target> picked = MotionHitTest::hit(c.targets, c.point);
    if (!c.element && !c.rect) {
      EXPECT_FALSE(picked);
      continue;
    }
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->element, c.element);
    if (c.rect) {
      EXPECT_EQ(picked->rect, *c.rect);
    }
  }
}

TEST(MotionHitTest, PathsOffsetsAndIds) {
  MotionLayer inner = group({MotionLayer(), MotionLayer(), MotionLayer()});
  inner.childTimeOffsetSec = 0.5;
  MotionLayer outer = group({MotionLayer(), inner, MotionLayer(), MotionLayer()});
  outer.childTimeOffsetSec = 1;
  outer.childDurationSec = 2.5;
  MotionSpec s = spec({outer, MotionLayer()});
  s.durationSeconds = 6;

  EXPECT_EQ(MotionHitTest::groupOffset({0, 1, 2}, s), 1.5);
  EXPECT_EQ(MotionHitTest::groupOffset({5, 0}, s), 0) << "an index outside the list stops";
  EXPECT_EQ(MotionHitTest::groupOffset({0}, s), 0);
  EXPECT_EQ(MotionHitTest::groupOffset({}, s), 0);

  EXPECT_FALSE(MotionHitTest::layer({}, s));
  EXPECT_FALSE(MotionHitTest::layer({-1}, s));
  EXPECT_FALSE(MotionHitTest::layer({2}, s));
  EXPECT_FALSE(MotionHitTest::layer({1, 0}, s)) << "a layer without children";
  const auto child = MotionHitTest::layer({0, 3}, s);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->scopeDuration, 2.5);
  outer.childDurationSec.reset();
  s.layers[0] = outer;
  EXPECT_EQ(MotionHitTest::layer({0, 3}, s)->scopeDuration, 6) << "the spec's duration";
  EXPECT_EQ(MotionHitTest::layer({1}, s)->scopeDuration, 6);

  Target t;
  t.motionID = QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}");
  t.path = {0, 2};
  EXPECT_EQ(t.id(), "0A1B2C3D-0000-4000-8000-00000000ABCD/0.2/");
  t.path = {1};
  t.element = "headline";
  EXPECT_EQ(t.id(), "0A1B2C3D-0000-4000-8000-00000000ABCD/1/headline");
}

}  // namespace
