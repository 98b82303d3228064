#pragma once
// How a reference frames people, from its detail frames: how often a face
// is on screen, how tall the tallest one is, how often that makes a
// close-up and how often a single face is in view. A face counts when its
// box is taller than kSmallestFace of the picture; a frame is a close-up
// when its tallest counted face is taller than kCloseUp. Every value 0…1,
// 3 dp.
//
// Face boxes come through a port, so the measure can be given fixed boxes;
// the default port is the calling thread's FaceDetector (Platform/Vision).
//
// Thread contract: pure over the port; runs on the calling thread, and the
// port is called there once per image.

#include "Engine/StyleReference/Motion.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

namespace StyleReference {

inline constexpr double kSmallestFace = 0.05;
inline constexpr double kCloseUp = 0.35;

// The face boxes of one picture, in fractions of it with the origin at the
// top-left (only the heights are read). A failed detection answers none.
using FaceBoxes = std::function<QList<QRectF>(const QImage&)>;

// Absent without images; all four 0 when no frame shows a counted face.
std::optional<Framing> framing(const QList<QImage>& images, const FaceBoxes& faces);
// Through this thread's FaceDetector.
std::optional<Framing> framing(const QList<QImage>& images);

}  // namespace StyleReference
