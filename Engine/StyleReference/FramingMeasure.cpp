#include "Engine/StyleReference/FramingMeasure.h"

#include "Engine/Sound/Decimals.h"
#include "Engine/StyleReference/FrameLikeness.h"
#include "Platform/Vision/FaceDetector.h"

#include <algorithm>
#include <cmath>

namespace StyleReference {

std::optional<Framing> framing(const QList<QImage>& images, const FaceBoxes& faces) {
  if (images.isEmpty()) return std::nullopt;
  qsizetype faceFrames = 0, closeUps = 0, solos = 0;
  double heights = 0;
  for (const QImage& image : images) {
    const QList<QRectF> boxes = faces ? faces(image) : QList<QRectF>{};
    qsizetype kept = 0;
    double tallest = 0;
    for (const QRectF& box : boxes) {
      const double height = box.height();
      if (!std::isfinite(height) || !(height > kSmallestFace)) continue;
      ++kept;
      tallest = std::max(tallest, std::min(height, 1.0));
    }
    if (kept == 0) continue;
    ++faceFrames;
    heights += tallest;
    if (tallest > kCloseUp) ++closeUps;
    if (kept == 1) ++solos;
  }
  Framing out;
  if (faceFrames == 0) return out;
  const double f = double(faceFrames);
  out.faceFrameRatio = Decimals::round(f / double(images.size()), 3);
  out.meanFaceHeight = Decimals::round(heights / f, 3);
  out.closeUpRatio = Decimals::round(double(closeUps) / f, 3);
  out.soloRatio = Decimals::round(double(solos) / f, 3);
  return out;
}

FramingRead readFraming(const QList<QImage>& images, FaceDetector& detector) {
  if (images.isEmpty()) return {};
  if (!detector.isReady()) return {std::nullopt, FaceDetector::unavailableText()};
  // A frame that looks the same as the last one searched takes its heads.
  QImage searched;
  QList<QRectF> found;
  const auto heads = [&](const QImage& image) {
    if (!searched.isNull() && looksTheSame(image, searched)) return found;
    QList<QRectF> boxes = detector.detect(image);
    for (QRectF& box : boxes) {
      const double grown = box.height() * kHeadPerFaceBox;
      box = QRectF(box.x(), box.center().y() - grown / 2, box.width(), grown);
    }
    searched = image;
    found = boxes;
    return boxes;
  };
  return {framing(images, heads), QString()};
}

FramingRead readFraming(const QList<QImage>& images) {
  return readFraming(images, FaceDetector::forThisThread());
}

}  // namespace StyleReference
