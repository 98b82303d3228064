#include "Engine/MotionRenderer/MotionCompose.h"
#include "Engine/MotionRenderer/MotionRaster.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "MotionRenderFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

using namespace MotionRenderFixtures;
using MotionRenderer::Budget;
using MotionRenderer::HitBox;

namespace {

const QSize kCanvas(200, 100);

TEST(MotionRendererEntry, BackgroundOfAnEmptyDocument) {
  struct Case {
    const char* name;
    QString background;
    QRgb pixel;
  } cases[] = {
      {"transparent", "transparent", qRgba(0, 0, 0, 0)},
      {"transparent in capitals", "TRANSPARENT", qRgba(0, 0, 0, 0)},
      {"mixed case", "TransParent", qRgba(0, 0, 0, 0)},
      {"a colour", "#FF0000", qRgb(255, 0, 0)},
      {"small digits, spaces, no number sign", "  00ff00 ", qRgb(0, 255, 0)},
      {"five hex digits", "#12345", qRgb(0, 0, 0)},
      {"three-digit short form", "#fff", qRgb(0, 0, 0)},
      {"a colour name", "red", qRgb(0, 0, 0)},
      {"empty", "", qRgb(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage frame = render(spec({}, c.background), kCanvas);
    ASSERT_EQ(frame.size(), kCanvas);
    EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(frame.pixel(0, 0), c.pixel);
    EXPECT_EQ(frame.pixel(199, 99), c.pixel);
  }
  EXPECT_FALSE(MotionRenderer::image(spec({}), 0, QSize(0, 10), false, {})) << "no canvas";
}

TEST(MotionRendererEntry, MotionBlurPassTimes) {
  auto withSamples = [](int samples, bool inGroup = false) {
    MotionLayer l = rect(0.5, 0.5, 0.1);
    l.motionBlurSamples = samples;
    if (!inGroup) return spec({l});
    MotionLayer g;
    g.kind = MotionLayer::Kind::group;
    g.children = QList<MotionLayer>{l};
    return spec({g});
  };
  const double t = 1;
  EXPECT_EQ(MotionRenderer::passTimes(spec({}), t), QList<double>{t}) << "no layers";
  EXPECT_EQ(MotionRenderer::passTimes(withSamples(1), t), QList<double>{t});
  EXPECT_EQ(MotionRenderer::passTimes(withSamples(8, true), t), QList<double>{t})
      << "samples inside a group do not count";
  const QList<double> two = MotionRenderer::passTimes(withSamples(2), t);
  ASSERT_EQ(two.size(), 2);
  EXPECT_DOUBLE_EQ(two[0], t - 1.0 / 120);
  EXPECT_DOUBLE_EQ(two[1], t + 1.0 / 120);
  const QList<double> many = MotionRenderer::passTimes(withSamples(20), t);
  ASSERT_EQ(many.size(), 8);
  for (int j = 0; j < 8; ++j) EXPECT_NEAR(many[j], t + (j / 7.0 - 0.5) / 60, 1e-12) << j;
}

// A layer that crosses half the canvas in 1/60 s is drawn at each
// sub-frame's place, each at half its strength.
TEST(MotionRendererEntry, MotionBlurAveragesTheSubFramesOverTheBackground) {
  PaintersScope painters;
  MotionLayer l = rect(0.25, 0.5, 0.05, "#FFFFFF");
  l.motionBlurSamples = 2;
  MotionAnimation move;
  move.property = MotionAnimation::Property::x;
  move.from = 0.25;
  move.to = 0.75;
  move.startSec = 0;
  move.endSec = 1.0 / 60;
  move.easing = MotionAnimation::Easing::linear;
  l.animations = {move};
  const QImage frame = render(spec({l}, "#000000"), kCanvas, 1.0 / 120);
  for (int x : {50, 150}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(qRed(frame.pixel(x, 50)), 128, 1) << "half strength over black";
    EXPECT_EQ(qAlpha(frame.pixel(x, 50)), 255) << "the background lies under the average once";
  }
  EXPECT_EQ(qRed(frame.pixel(100, 50)), 0) << "nothing between the two sub-frames";
}

// Every sub-frame has its own budget: 4 sub-frames of a 100-copy layer all
// draw, so the layer keeps its whole strength (a budget shared by the
// sub-frames would leave the fourth empty and the layer at three quarters).
TEST(MotionRendererEntry, EverySubFrameHasItsOwnBudget) {
  PaintersScope painters;
  MotionLayer l = rect(0.5, 0.5, 0.1, "#FFFFFF");
  l.repeatCount = 100;
  l.motionBlurSamples = 4;
  const QImage frame = render(spec({l}), kCanvas);
  EXPECT_EQ(qAlpha(frame.pixel(100, 50)), 255);
}

TEST(MotionRendererEntry, TheBudgetStopsAtThreeHundredCopies) {
  PaintersScope painters;
  QList<MotionLayer> layers;
  for (int i = 0; i < 301; ++i) layers.append(rect(0.5, 0.5, 0.01));
  layers.last().colorHex = "#FF0000";
  layers.last().sizeRel = 0.2;
  QImage canvas = MotionRenderer::clearCanvas(kCanvas);
  Budget budget;
  MotionRenderer::ComposeCall call;
  call.canvas = kCanvas;
  call.budget = &budget;
  call.clipDuration = 4;
  MotionRenderer::compose(layers, canvas, call);
  EXPECT_TRUE(budget.exhausted);
  EXPECT_EQ(budget.remaining, 0);
  EXPECT_EQ(alphaAt(canvas, 100 - 15, 50), 0) << "the 301st layer is not drawn";
  EXPECT_EQ(hitBoxes(spec(layers), 0, kCanvas, {}).size(), 300);

  Budget two{2, false};
  QImage small = MotionRenderer::clearCanvas(kCanvas);
  call.budget = &two;
  MotionRenderer::compose({rect(0.1, 0.5, 0.05), rect(0.5, 0.5, 0.05), rect(0.9, 0.5, 0.05)}, small,
                          call);
  EXPECT_EQ(alphaAt(small, 20, 50), 255);
  EXPECT_EQ(alphaAt(small, 100, 50), 255);
  EXPECT_EQ(alphaAt(small, 180, 50), 0) << "the third layer finds the budget empty";
  EXPECT_TRUE(two.exhausted);
}

TEST(MotionRendererEntry, CopyCountsAndPerCopyValues) {
  PaintersScope painters;
  MotionLayer many = rect(0.5, 0.5, 0.01);
  many.repeatCount = 500;
  EXPECT_EQ(hitBoxes(spec({many}), 0, kCanvas, {}).size(), 120);

  MotionLayer text;
  text.text = "x";
  text.repeatCount = 100;
  text.repeatValues = QList<QString>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  EXPECT_EQ(hitBoxes(spec({text}), 0, kCanvas, {}).size(), 60);

  MotionLayer ab;
  ab.text = "x";
  ab.repeatCount = 5;
  ab.repeatValues = QList<QString>{"A", "B"};
  painters.texts.clear();
  (void)hitBoxes(spec({ab}), 0, kCanvas, {});
  EXPECT_EQ(painters.texts, (QStringList{"A", "B", "A", "B", "A"}));

  MotionLayer coloured = rect(0.5, 0.5, 0.01);
  coloured.repeatCount = 3;
  coloured.repeatOffsetX = 0.25;
  coloured.x = 0.25;
  coloured.repeatColors = QList<QString>{"#FF0000", "#00FF00"};
  const QImage frame = render(spec({coloured}), kCanvas);
  EXPECT_EQ(frame.pixel(50, 50), qRgb(255, 0, 0));
  EXPECT_EQ(frame.pixel(100, 50), qRgb(0, 255, 0));
  EXPECT_EQ(frame.pixel(150, 50), qRgb(255, 0, 0));
}

TEST(MotionRendererEntry, RepeatDelayDrawsStartedCopiesAndStillSpendsTheRest) {
  PaintersScope painters;
  MotionLayer l = rect(0.5, 0.5, 0.01);
  l.repeatCount = 5;
  l.repeatDelaySec = 0.5;
  QList<int> copies;
  for (const HitBox& b : hitBoxes(spec({l}), 1.2, kCanvas, {})) copies << b.copy;
  EXPECT_EQ(copies, (QList<int>{0, 1, 2}));
  QImage canvas = MotionRenderer::clearCanvas(kCanvas);
  Budget budget;
  MotionRenderer::ComposeCall call;
  call.canvas = kCanvas;
  call.budget = &budget;
  call.time = 1.2;
  MotionRenderer::compose({l}, canvas, call);
  EXPECT_EQ(budget.remaining, 295) << "copies 3 and 4 paid too";
}

TEST(MotionRendererEntry, AMultiplyLayerStacksItsCopiesAndMultipliesOnce) {
  PaintersScope painters;
  MotionLayer grey = rect(0.5, 0.5, 0.2, "#808080");
  grey.blend = "multiply";
  MotionLayer three = grey;
  three.repeatCount = 3;  // all on the same place
  const QImage once = render(spec({grey}, "#808080"), kCanvas);
  const QImage stacked = render(spec({three}, "#808080"), kCanvas);
  EXPECT_NEAR(qRed(once.pixel(100, 50)), 64, 1);
  EXPECT_NEAR(qRed(stacked.pixel(100, 50)), 64, 1) << "multiplied once, not three times";
  EXPECT_EQ(qRed(stacked.pixel(5, 5)), 128) << "outside the copies the canvas stays";
  MotionLayer unknown = grey;
  unknown.blend = "dodge";
  EXPECT_EQ(qRed(render(spec({unknown}, "#000000"), kCanvas).pixel(100, 50)), 128)
      << "an unknown blend draws normal";
}

TEST(MotionRendererEntry, GroupsNestThreeLevelsAndRecordTheirChildren) {
  PaintersScope painters;
  auto group = [](QList<MotionLayer> children) {
    MotionLayer g;
    g.kind = MotionLayer::Kind::group;
    g.children = std::move(children);
    return g;
  };
  const MotionLayer r = rect(0.5, 0.5, 0.1);
  EXPECT_EQ(alphaAt(render(spec({group({group({group({r})})})}), kCanvas), 100, 50), 255)
      << "three levels draw";
  EXPECT_EQ(alphaAt(render(spec({group({group({group({group({r})})})})}), kCanvas), 100, 50), 0)
      << "a group at depth 3 draws nothing";

  MotionLayer timed = group({r});
  timed.childTimeOffsetSec = 1;
  timed.childDurationSec = 2;
  struct Case {
    double t;
    bool drawn;
  } cases[] = {{0.99, false}, {1, true}, {3, true}, {3.01, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(alphaAt(render(spec({timed}), kCanvas, c.t), 100, 50) > 0, c.drawn);
  }

  MotionLayer moved = group({rect(0.25, 0.5, 0.05), rect(0.75, 0.5, 0.05)});
  moved.y = 0.75;  // the group's picture is the canvas: its centre moves down a quarter
  const QList<HitBox> boxes = hitBoxes(spec({r, r, moved}), 0, kCanvas, {});
  ASSERT_EQ(boxes.size(), 4);
  EXPECT_EQ(boxes[2].path, (QList<int>{2, 0}));
  EXPECT_EQ(boxes[3].path, (QList<int>{2, 1}));
  EXPECT_EQ(boxes[2].placement.map(boxes[2].localExtent.center()), QPointF(50, 75));
}

TEST(MotionRendererEntry, MaskSourcesAreNeverDrawn) {
  PaintersScope painters;
  MotionLayer source = rect(0.5, 0.5, 0.2);
  source.isMaskSource = true;
  EXPECT_EQ(alphaAt(render(spec({source}), kCanvas), 100, 50), 0);
  EXPECT_TRUE(hitBoxes(spec({source}), 0, kCanvas, {}).isEmpty());
}

TEST(MotionRendererEntry, TheExactFlagIsTheCallsAndComesBackAfterwards) {
  using MotionRenderer::ExactFramesScope;
  bool during = false;
  MotionRenderer::Painters p;
  p.shape = [&during](const MotionLayer&, QSize, double) -> std::optional<MotionRenderer::Picture> {
    during = MotionRenderer::exactFrames();
    return std::nullopt;
  };
  const PaintersScope painters(p);
  std::thread([&] {
    EXPECT_FALSE(ExactFramesScope::current().has_value());
    (void)render(spec({rect(0.5, 0.5, 0.1)}), kCanvas, 0, true);
    EXPECT_TRUE(during);
    EXPECT_FALSE(ExactFramesScope::current().has_value()) << "missing stays missing";
    {
      const ExactFramesScope outer(false);
      (void)render(spec({rect(0.5, 0.5, 0.1)}), kCanvas, 0, true);
      EXPECT_TRUE(during);
      EXPECT_EQ(ExactFramesScope::current(), std::optional<bool>(false));
    }
  }).join();
}

// A frame's single-copy paths are painted side by side ahead of the layer
// loop: the frame must be the paths drawn one over the other in document
// order, each painted once at the frame's time, a repeated path and a
// trimmed one included.
TEST(MotionRendererEntry, PathsPaintedAheadDrawInDocumentOrder) {
  const auto path = [](const QString& colour, QList<QList<double>> points) {
    MotionLayer l;
    l.kind = MotionLayer::Kind::path;
    l.points = points;
    l.colorHex = colour;
    l.strokeWidthRel = 0.05;
    return l;
  };
  MotionLayer red = path("#FF0000", {{0.1, 0.5}, {0.9, 0.5}});
  MotionLayer green = path("#00FF00", {{0.5, 0.1}, {0.5, 0.9}});
  MotionLayer blue = path("#0000FF", {{0.1, 0.1}, {0.9, 0.9}});
  MotionAnimation trim;
  trim.property = MotionAnimation::Property::trim;
  trim.from = 0;
  trim.to = 1;
  trim.endSec = 1;
  trim.easing = MotionAnimation::Easing::linear;
  blue.animations = {trim};  // half drawn at 0.5 s
  MotionLayer white = path("#FFFFFF", {{0.9, 0.1}, {0.1, 0.9}});
  white.repeatCount = 2;
  white.repeatOffsetX = 0.05;
  const QList<MotionLayer> layers{red, green, blue, white};

  std::mutex lock;
  QList<QPair<QString, double>> asked;
  MotionRenderer::Painters p = MotionRenderer::realPainters();
  p.path = [&](const MotionLayer& l, QSize canvas, double t) {
    {
      std::lock_guard g(lock);
      asked.append({l.colorHex, t});
    }
    return MotionRenderer::realPainters().path(l, canvas, t);
  };
  const PaintersScope painters(p);
  const QImage frame = render(spec(layers), kCanvas, 0.5);
  ASSERT_FALSE(frame.isNull());
  QList<QPair<QString, double>> expected{
      {"#FF0000", 0.5}, {"#00FF00", 0.5}, {"#0000FF", 0.5}, {"#FFFFFF", 0.5}, {"#FFFFFF", 0.5}};
  std::sort(asked.begin(), asked.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asked, expected) << "each copy painted once, at the frame's time";

  QImage layered(kCanvas, QImage::Format_ARGB32_Premultiplied);
  layered.fill(Qt::transparent);
  {
    QPainter painter(&layered);
    for (const MotionLayer& l : layers) painter.drawImage(0, 0, render(spec({l}), kCanvas, 0.5));
  }
  int worst = 0;
  for (int y = 0; y < kCanvas.height(); ++y)
    for (int x = 0; x < kCanvas.width(); ++x) {
      const QRgb a = frame.pixel(x, y);
      const QRgb b = layered.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
    }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(frame.pixel(100, 50), qRgb(255, 255, 255)) << "the last layer on top";
  EXPECT_EQ(frame.pixel(40, 20), qRgb(0, 0, 255)) << "the trimmed path's first half";
  EXPECT_EQ(alphaAt(frame, 160, 80), 0) << "and not its second";
}

// Reduced pictures are kept from frame to frame; a picture whose pixels
// change, or another picture of the same size, must never be drawn from
// what was kept for the one before.
TEST(MotionRaster, KeptReductionsFollowThePicturesPixels) {
  const auto drawnCentre = [](const QImage& picture, const QTransform& placed) {
    QImage canvas = MotionRenderer::clearCanvas(QSize(100, 100));
    MotionRenderer::drawPicture(canvas, MotionRenderer::Picture::at(picture), placed);
    return canvas.pixel(50, 50);
  };
  const QTransform small = QTransform::fromScale(0.1, 0.1) * QTransform::fromTranslate(30, 30);
  const QTransform realisedSmall = QTransform::fromTranslate(30, 30);
  QImage picture(400, 400, QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgb(255, 0, 0));
  EXPECT_EQ(drawnCentre(picture, small), qRgb(255, 0, 0));
  picture.fill(qRgb(0, 255, 0));  // the same picture, written to
  EXPECT_EQ(drawnCentre(picture, small), qRgb(0, 255, 0));
  QImage other(400, 400, QImage::Format_ARGB32_Premultiplied);
  other.fill(qRgb(0, 0, 255));
  EXPECT_EQ(drawnCentre(other, small), qRgb(0, 0, 255));
  // The scale-only path (realised) keeps its reductions the same way.
  MotionRenderer::Picture scaled{picture, QTransform::fromScale(0.2, 0.2)};
  EXPECT_EQ(MotionRenderer::realised(scaled).image.pixel(10, 10), qRgb(0, 255, 0));
  picture.fill(qRgb(255, 255, 0));
  scaled.image = picture;
  const MotionRenderer::Picture again = MotionRenderer::realised(scaled);
  EXPECT_EQ(again.image.size(), QSize(80, 80));
  EXPECT_EQ(again.image.pixel(10, 10), qRgb(255, 255, 0));
  EXPECT_EQ(drawnCentre(again.image, realisedSmall), qRgb(255, 255, 0));
}

}  // namespace
