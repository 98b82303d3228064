// The composer's colour stage draws a layer's effect stack: the same
// picture as the effect renderer on the layer's float frame, in preview and
// export, with subject masks fed by the render services' subject mattes.

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Effects/ClipEffectRenderer.h"
#include "Platform/Image/FloatImage.h"
#include "Platform/Image/PixelOps.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace {

FrameComposer::FrameSource only(const VideoFrame& f) {
  return [f](const QorLayer&) { return f; };
}

VideoFrame pattern(QSize size) {
  QImage image = Pixels::solid(size, QColor(120, 110, 100));
  QPainter p(&image);
  p.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2),
             QColor(230, 220, 200));
  p.end();
  return VideoFrame::fromImage(image);
}

int furthest(const QImage& a, const QImage& b) {
  int d = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      d = std::max({d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q))});
    }
  return d;
}

TEST(FrameComposerEffects, TheStackIsDrawnAsTheRendererDrawsIt) {
  const QSize size(192, 108);
  const VideoFrame frame = pattern(size);
  ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
  vignette.vignette = VignetteSettings{80, 50, 50};
  ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
  blur.blurRadius = 3;
  blur.mask = EffectMask{};
  blur.mask->inverted = true;
  ClipEffect grain = ClipEffect::make(ClipEffect::Kind::grain);
  grain.grain = GrainSettings{60, 1, 0};
  QorLayer l;
  l.trackID = 1;
  l.grade.exposure = 2;  // replaced by the stack
  l.effects = {vignette, blur, grain};

  Pixels::FloatImage want = Pixels::toFloat(frame);
  ClipEffectRenderer::apply(l.effects, want, 0.5);
  const QImage expected = Pixels::toWorkingImage(want);
  for (const bool exact : {true, false}) {  // export, and the preview at rest
    const QImage out =
        FrameComposer::compose({l}, {}, size, 0.5, FrameComposer::kFull, exact, only(frame));
    EXPECT_LE(furthest(out, expected), 1) << exact;
  }
  const QImage plain =
      FrameComposer::compose({QorLayer{}}, {}, size, 0.5, FrameComposer::kFull, true, only(frame));
  EXPECT_GT(furthest(expected, plain), 30) << "the stack changes the picture";
  EXPECT_FALSE(FrameComposer::passThrough({l}, {}, size, 0.5, only(frame)));
}

TEST(FrameComposerEffects, SubjectMasksComeFromTheSubjectMatteHook) {
  const QSize size(64, 36);
  const VideoFrame frame = VideoFrame::fromImage(Pixels::solid(size, QColor(100, 100, 100)));
  ClipEffect white = ClipEffect::make(ClipEffect::Kind::curves);
  white.curves = CurveSet{{{0, 1}, {1, 1}}, {}, {}, {}};
  white.mask = EffectMask{};
  white.mask->kind = EffectMask::Kind::subject;
  white.mask->feather = 0;
  white.mask->subjectMode = SubjectMaskMode::foreground();
  QorLayer l;
  l.trackID = 1;
  l.sourceURL = QUrl::fromLocalFile(QStringLiteral("/clips/a.mov"));
  l.effects = {white};

  QImage out = FrameComposer::compose({l}, {}, size, 0, FrameComposer::kFull, true, only(frame));
  EXPECT_EQ(out.pixel(10, 18), qRgb(100, 100, 100)) << "no hook: the entry is skipped";

  // The subject is the left half, at a size of its own (stretched on).
  QImage matte(32, 18, QImage::Format_Grayscale8);
  matte.fill(0);
  QPainter(&matte).fillRect(QRect(0, 0, 16, 18), Qt::white);
  QList<SubjectMaskMode> asked;
  RenderServices services;
  services.subjectMatte = [&](const QUrl&, double, SubjectMaskMode mode, std::optional<int>, bool,
                              const RenderServices::UprightFrame&) {
    asked.append(mode);
    return matte;
  };
  out = FrameComposer::compose({l}, {}, size, 0, FrameComposer::kFull, true, only(frame), services);
  EXPECT_EQ(out.pixel(10, 18), qRgb(255, 255, 255));
  EXPECT_EQ(out.pixel(54, 18), qRgb(100, 100, 100));
  EXPECT_EQ(asked, QList<SubjectMaskMode>{SubjectMaskMode::foreground()});
}

}  // namespace
