#pragma once
// How a reference frames people, from its detail frames: how often a face
// is on screen, how tall the tallest one is, how often that makes a
// close-up and how often a single face is in view. A face counts when its
// box is taller than kSmallestFace of the picture; a frame is a close-up
// when its tallest counted face is taller than kCloseUp. Every value 0…1,
// 3 dp.
//
// Face boxes come through a port, so the measure can be given fixed boxes;
// readFraming() reads them with a FaceDetector (Platform/Vision), whose
// cascade boxes run from the forehead to below the mouth: each is scaled to
// the head, kHeadPerFaceBox times its height, before the thresholds apply
// (docs/reference-measures.md). Without the detector's cascades it refuses
// instead of reading every frame as faceless.
//
// Thread contract: pure over the port; runs on the calling thread, and the
// port is called there once per image.

#include "Engine/MeasureRecords/Motion.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class FaceDetector;

namespace StyleReference {

inline constexpr double kSmallestFace = 0.05;
inline constexpr double kCloseUp = 0.35;
// A head (crown to chin) is this many times as tall as the frontal
// cascade's box of its face, measured on the astronaut portrait of
// tests/fixtures/faces: a 96-pixel box, a head 162 pixels tall.
inline constexpr double kHeadPerFaceBox = 1.7;

// The face boxes of one picture, in fractions of it with the origin at the
// top-left (only the heights are read). A failed detection answers none.
using FaceBoxes = std::function<QList<QRectF>(const QImage&)>;

// Absent without images; all four 0 when no frame shows a counted face.
std::optional<Framing> framing(const QList<QImage>& images, const FaceBoxes& faces);

// The framing of `images` read by a face detector, or why faces cannot be
// read on this machine.
struct FramingRead {
  std::optional<Framing> framing;
  QString refusal;  // FaceDetector::unavailableText() when the cascade is missing
};
// Through `detector`, its boxes scaled to heads; a frame that looks the
// same as the last one searched (FrameLikeness.h) takes that one's boxes
// instead of being searched again. With images and a detector that is not
// ready (no frontal cascade): no framing and the refusal.
FramingRead readFraming(const QList<QImage>& images, FaceDetector& detector);
// Through this thread's FaceDetector.
FramingRead readFraming(const QList<QImage>& images);

// readFraming() one image at a time, so that the faces can be searched as
// the frames come (in the frame pass) rather than all at its end: add()
// searches an image through the detector, finish() gives what readFraming()
// gives for all the images added, in the order added. Not thread-safe; one
// thread at a time, the detector's.
class FramingReading {
 public:
  explicit FramingReading(FaceDetector& detector);
  void add(const QImage& image);
  FramingRead finish() const;

 private:
  FaceDetector* detector_;
  QList<QImage> images_;
  QList<QList<QRectF>> boxes_;  // one list a searched image, scaled to heads
  QImage searched_;             // the last image searched
};

}  // namespace StyleReference
