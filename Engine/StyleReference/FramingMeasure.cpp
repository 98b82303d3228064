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

FramingReading::FramingReading(FaceDetector& detector) : detector_(&detector) {}

void FramingReading::add(const QImage& image) {
  images_.append(image);
  if (!detector_->isReady()) return;
  // A frame that looks the same as the last one searched takes its heads.
  if (!searched_.isNull() && !boxes_.isEmpty() && looksTheSame(image, searched_)) {
    boxes_.append(boxes_.last());
    return;
  }
  QList<QRectF> found = detector_->detect(image);
  for (QRectF& box : found) {
    const double grown = box.height() * kHeadPerFaceBox;
    box = QRectF(box.x(), box.center().y() - grown / 2, box.width(), grown);
  }
  searched_ = image;
  boxes_.append(std::move(found));
}

FramingRead FramingReading::finish() const {
  if (images_.isEmpty()) return {};
  if (!detector_->isReady() || boxes_.size() != images_.size())
    return {std::nullopt, FaceDetector::unavailableText()};
  qsizetype next = 0;
  return {framing(images_, [&](const QImage&) { return boxes_.value(next++); }), QString()};
}

FramingRead readFraming(const QList<QImage>& images, FaceDetector& detector) {
  if (images.isEmpty()) return {};
  if (!detector.isReady()) return {std::nullopt, FaceDetector::unavailableText()};
  FramingReading reading(detector);
  for (const QImage& image : images) reading.add(image);
  return reading.finish();
}

FramingRead readFraming(const QList<QImage>& images) {
  return readFraming(images, FaceDetector::forThisThread());
}

}  // namespace StyleReference
