// The recording pass: which drawn copies get a box, with which path, copy
// index, local extent and placement.

#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "MotionRenderFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace MotionRenderFixtures;
using MotionRenderer::HitBox;

namespace {

const QSize kCanvas(400, 200);

MotionLayer group(QList<MotionLayer> children) {
  MotionLayer g;
  g.kind = MotionLayer::Kind::group;
  g.children = std::move(children);
  return g;
}

struct Recorded {
  QList<int> path;
  int copy;
  bool operator==(const Recorded&) const = default;
};

QList<Recorded> recorded(const QList<MotionLayer>& layers, QSize canvas = kCanvas) {
  QList<Recorded> out;
  for (const HitBox& b : MotionRenderer::hitBoxes(spec(layers), 0, canvas, {}))
    out.append({b.path, b.copy});
  return out;
}

TEST(HitBoxes, WhichCopiesAreRecorded) {
  const MotionLayer r = rect(0.5, 0.5, 0.1);
  MotionLayer three = r;
  three.repeatCount = 3;
  MotionLayer invisible = r;
  invisible.opacity = 0;
  MotionLayer fadedRepeats = three;
  fadedRepeats.repeatOpacity = 0;
  MotionLayer twice = group({r, r});
  twice.repeatCount = 2;
  MotionLayer masked = r;
  masked.maskWith = 0;
  MotionLayer source = r;
  source.isMaskSource = true;

  struct Case {
    const char* name;
    QList<MotionLayer> layers;
    QList<Recorded> boxes;
  } cases[] = {
      {"repeatCount 3: three copies", {three}, {{{0}, 0}, {{0}, 1}, {{0}, 2}}},
      {"a group records its children, not itself",
       {r, r, group({r, r})},
       {{{0}, 0}, {{1}, 0}, {{2, 0}, 0}, {{2, 1}, 0}}},
      {"a group repeated twice records its children twice, copy 0",
       {twice},
       {{{0, 0}, 0}, {{0, 1}, 0}, {{0, 0}, 0}, {{0, 1}, 0}}},
      {"opacity 0: no box", {invisible}, {}},
      {"repeatOpacity 0: a box for every copy", {fadedRepeats}, {{{0}, 0}, {{0}, 1}, {{0}, 2}}},
      {"a mask source has none, the masked layer has one", {source, masked}, {{{1}, 0}}},
      {"a group whose children draw nothing records nothing", {group({invisible})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recorded(c.layers), c.boxes);
  }

  const QList<HitBox> boxes = MotionRenderer::hitBoxes(spec({twice}), 0, kCanvas, {});
  ASSERT_EQ(boxes.size(), 4);
  EXPECT_EQ(boxes[0].placement, boxes[2].placement) << "copies of a group without offsets";
  MotionLayer offset = twice;
  offset.repeatOffsetX = 0.25;
  const QList<HitBox> moved = MotionRenderer::hitBoxes(spec({offset}), 0, kCanvas, {});
  ASSERT_EQ(moved.size(), 4);
  EXPECT_EQ(moved[2].placement.map(QPointF()) - moved[0].placement.map(QPointF()), QPointF(100, 0))
      << "each time with that group copy's placement";
}

TEST(HitBoxes, ExtentsAndPlacements) {
  const QSize hd(1920, 1080);
  MotionLayer stroked;
  stroked.kind = MotionLayer::Kind::rect;
  stroked.widthRel = 200.0 / 1920;
  stroked.heightRel = 100.0 / 1080;
  stroked.strokeColorHex = "#000000";
  stroked.strokeWidth = 20;
  stroked.shadowColorHex = "#000000";
  QList<HitBox> boxes = MotionRenderer::hitBoxes(spec({stroked}), 0, hd, {});
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].localExtent, QRectF(0, 0, 200, 100)) << "without stroke and shadow";
  EXPECT_EQ(boxes[0].placement.mapRect(boxes[0].localExtent), QRectF(860, 490, 200, 100));

  MotionLayer tilted = stroked;
  tilted.rotationYDeg = 40;
  const QList<HitBox> tiltedBoxes = MotionRenderer::hitBoxes(spec({tilted}), 0, hd, {});
  ASSERT_EQ(tiltedBoxes.size(), 1);
  EXPECT_EQ(tiltedBoxes[0], boxes[0]) << "the untilted box";

  MotionLayer path;
  path.kind = MotionLayer::Kind::path;
  path.points = QList<QList<double>>{{0.1, 0.1}, {0.3, 0.2}};
  path.x = 0.6;
  boxes = MotionRenderer::hitBoxes(spec({path}), 0, kCanvas, {});
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].localExtent, QRectF(0, 0, 400, 200)) << "a path spans its canvas";
  EXPECT_EQ(boxes[0].placement.mapRect(boxes[0].localExtent), QRectF(40, 0, 400, 200));

  // A reveal wipes over the whole canvas the path is drawn on: at 0.5 the
  // upper half of the canvas (where the stroke lies) shows in its lower
  // half.
  MotionLayer revealed = path;
  revealed.x = 0.5;
  MotionAnimation half;
  half.property = MotionAnimation::Property::reveal;
  half.from = 0.5;
  half.to = 0.5;
  revealed.animations = {half};
  const QImage frame = render(spec({revealed}), kCanvas);
  EXPECT_EQ(alphaAt(frame, 80, 30), 0) << "not where it was drawn";
  EXPECT_GT(alphaAt(frame, 80, 130), 200) << "moved down by half the canvas";
}

TEST(HitBoxes, TheBudgetAndMissingStillsLeaveLayersWithoutBoxes) {
  QList<MotionLayer> many;
  for (int i = 0; i < 301; ++i) many.append(rect(0.5, 0.5, 0.01));
  const QList<HitBox> boxes = MotionRenderer::hitBoxes(spec(many), 0, kCanvas, {});
  ASSERT_EQ(boxes.size(), 300);
  EXPECT_EQ(boxes.last().path, QList<int>{299}) << "the 301st layer has none";

  VideoFrameCache::clear();
  MotionLayer video;
  video.kind = MotionLayer::Kind::video;
  video.assetId = "clip";
  const auto urls = [](const QString&) -> std::optional<QUrl> {
    return QUrl::fromLocalFile("/nowhere/clip.mov");
  };
  ASSERT_FALSE(MotionRenderer::ExactFramesScope::current().value_or(false));
  EXPECT_TRUE(MotionRenderer::hitBoxes(spec({video}), 0, kCanvas, urls).isEmpty())
      << "no still cached within half a second: no box, and no wait";
  // The miss started a decode on the still pool; it ends before the test
  // does, so it never runs on into the process's exit (where it crashed on
  // a busy machine) or into the next test of a whole run.
  EXPECT_TRUE(TestSupport::waitUntil([] { return VideoFrameCache::pendingCount() == 0; }));
  VideoFrameCache::clear();
}

}  // namespace
