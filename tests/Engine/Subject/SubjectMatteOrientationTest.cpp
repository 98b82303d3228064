// Mattes follow the upright picture in the composer too: a phone clip
// stored on its side with a quarter-turn display matrix hands the matte
// provider its frame upright, and the upright matte it gets back lands on
// the subject as shown.

#include "Engine/Composition/FrameComposer.h"
#include "Platform/Image/PixelOps.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(SubjectMatteOrientation, ATurnedClipIsSegmentedAndMaskedUpright) {
  // Stored 64 × 36 with a bright band on its left third.
  QImage stored = Pixels::solid(QSize(64, 36), QColor(60, 60, 60));
  QPainter(&stored).fillRect(QRect(0, 0, 21, 36), QColor(200, 200, 200));
  const VideoFrame frame = VideoFrame::fromImage(stored);

  QorLayer l;
  l.trackID = 1;
  l.sourceURL = QUrl::fromLocalFile(QStringLiteral("/clips/phone.mov"));
  l.preferredTransform = AffineTransform{0, 1, -1, 0, 36, 0};  // shown 36 × 64
  ClipEffect white = ClipEffect::make(ClipEffect::Kind::curves);
  white.curves = CurveSet{{{0, 1}, {1, 1}}, {}, {}, {}};
  white.mask = EffectMask{};
  white.mask->kind = EffectMask::Kind::subject;
  white.mask->feather = 0;
  QorLayer masked = l;
  masked.effects = {white};

  QSize asked;
  RenderServices services;
  // The segmenter's stand-in: bright is the subject.
  services.subjectMatte = [&](const QUrl&, double, SubjectMaskMode, std::optional<int>, bool,
                              const RenderServices::UprightFrame& upright) {
    const QImage f = upright();
    asked = f.size();
    QImage m(f.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < f.height(); ++y)
      for (int x = 0; x < f.width(); ++x) m.scanLine(y)[x] = qGray(f.pixel(x, y)) > 128 ? 255 : 0;
    return m;
  };
  const FrameComposer::FrameSource source = [frame](const QorLayer&) { return frame; };
  const QSize canvas(36, 64);
  const QImage plain =
      FrameComposer::compose({l}, {}, canvas, 0, FrameComposer::kFull, true, source, services);
  const QImage out =
      FrameComposer::compose({masked}, {}, canvas, 0, FrameComposer::kFull, true, source, services);
  EXPECT_EQ(asked, QSize(36, 64)) << "the provider sees the picture upright";
  int bright = 0, wrong = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      const int shown = qGray(plain.pixel(x, y));
      const int got = qGray(out.pixel(x, y));
      if (shown > 150) {
        ++bright;
        wrong += got < 240;
      } else if (shown < 100) {
        wrong += got > 100;
      }
    }
  EXPECT_GT(bright, 300);
  EXPECT_EQ(wrong, 0) << "the matte lies where the band is shown";
}

}  // namespace
