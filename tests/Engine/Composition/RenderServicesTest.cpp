// The render services a composition carries: made by default they are the
// real motion renderer with its painters, so titles are drawn with no
// set-up anywhere; a swapped part replaces only itself; an old document's
// text overlay reaches the frame through the load-time migration.

#include "Engine/Color/FrameCapture.h"
#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/FrameComposer.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A placement of one white rect covering the middle of the canvas.
QorMotionPlacement box() {
  MotionLayer rect;
  rect.kind = MotionLayer::Kind::rect;
  rect.x = 0.5;
  rect.y = 0.5;
  rect.sizeRel = 0.5;
  rect.colorHex = QStringLiteral("#FFFFFF");
  auto spec = std::make_shared<MotionSpec>();
  spec->durationSeconds = 4;
  spec->background = QStringLiteral("transparent");
  spec->layers = {rect};
  QorMotionPlacement p;
  p.spec = spec;
  p.end = 4;
  return p;
}

QImage composeBox(const RenderServices& services) {
  return FrameComposer::compose({}, {box()}, QSize(64, 36), 1, FrameComposer::kFull, true, {},
                                services);
}

// Pixels of `image` within `tolerance` of `want` on every channel.
int countNear(const QImage& image, QColor want, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) <= tolerance &&
          std::abs(c.green() - want.green()) <= tolerance &&
          std::abs(c.blue() - want.blue()) <= tolerance)
        ++n;
    }
  return n;
}

TEST(RenderServices, MadeByDefaultTheyDrawWithTheRealRenderer) {
  struct Case {
    const char* name;
    RenderServices services;
  };
  RenderServices noMotion;
  noMotion.motion = nullptr;  // unset: the real renderer, never nothing
  const Case cases[] = {{"made by default", RenderServices{}},
                        {"the shared default", RenderServices::standard()},
                        {"motion left unset", noMotion}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out = composeBox(c.services);
    EXPECT_EQ(out.pixel(32, 18), qRgb(255, 255, 255)) << "the rect is drawn";
    EXPECT_EQ(out.pixel(2, 2), qRgb(0, 0, 0));
  }

  // A composition made from a document carries the same.
  ProjectState state;
  MotionClip clip;
  clip.spec = *box().spec;
  state.motions = {clip};
  const std::optional<CompositionBuilder::VideoComposition> vc =
      CompositionBuilder::makeVideoComposition({CompositionBuilder::PlacedLayer{}}, state,
                                               QSize(64, 36), true);
  ASSERT_TRUE(vc);
  EXPECT_EQ(composeBox(vc->services).pixel(32, 18), qRgb(255, 255, 255));
}

TEST(RenderServices, ASwappedPartReplacesOnlyItself) {
  // A shape painter of its own: the rest of the painters stay real.
  RenderServices painted;
  painted.painters.shape = [](const MotionLayer& l, QSize canvas,
                              double t) -> std::optional<MotionRenderer::Picture> {
    QImage image(MotionRenderer::shapeSize(l, canvas, t)->toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return MotionRenderer::Picture::at(image);
  };
  EXPECT_TRUE(painted.painters.text) << "the text painter is still the real one";
  EXPECT_EQ(composeBox(painted).pixel(32, 18), qRgb(255, 0, 0));

  // A motion renderer of its own replaces the renderer and its painters.
  RenderServices drawn;
  drawn.motion = [](const QorMotionPlacement&, double, QSize canvas) {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    return image;
  };
  EXPECT_EQ(composeBox(drawn).pixel(2, 2), qRgb(0, 255, 0));
}

TEST(RenderServices, AnOldDocumentsTextOverlayIsDrawnAfterItsLoad) {
  const QJsonObject overlay{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {"content", QString::fromUtf8("\u2588\u2588\u2588\u2588")},
                            {"start", 0},
                            {"duration", 3},
                            {"fontSize", 160},
                            {"colorHex", "#FFFF00"},
                            {"x", 0.5},
                            {"y", 0.5}};
  QString error;
  const std::optional<ProjectState> state =
      ProjectState::decode(QJsonObject{{"texts", QJsonArray{overlay}}}, &error);
  ASSERT_TRUE(state) << error.toStdString();
  ASSERT_EQ(state->motions.size(), 1) << "the overlay became a motion clip";
  const FrameCapture::Rendered frame = FrameCapture::renderedFrameNow(*state, 1, 320);
  ASSERT_FALSE(frame.image.isNull());
  EXPECT_GT(countNear(frame.image, QColor(255, 255, 0), 40), 100)
      << "the title is in the frame, with nothing installed";
}

}  // namespace
