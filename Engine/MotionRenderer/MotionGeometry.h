#pragma once
// The geometric services of the placement: the anchor point of a box, the
// three-dimensional tilt of a flat picture as a four-corner warp, and the
// virtual camera's transform for a layer at a depth (parallax).
//
// Coordinates: top-left origin, y down, canvas pixels. The rules were
// written for a bottom-left canvas; they are turned here: "top" is the
// box's upper edge on screen, a positive pitch still moves the upper edge
// away, a camera pan down (y) still moves a depth-1 layer up, and a
// positive camera roll still turns the picture counter-clockwise on screen.
//
// Pure functions; any thread.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

namespace MotionRenderer {

// The camera at one time: pan in canvas fractions (y down), zoom (1 =
// none, at least 0.01) and roll in degrees.
struct CameraPose {
  double x = 0;
  double y = 0;
  double scale = 1;
  double rotation = 0;
  bool isIdentity() const { return x == 0 && y == 0 && scale == 1 && rotation == 0; }
};

// "left" (minX, midY), "right" (maxX, midY), "top" (midX, top), "bottom"
// (midX, bottom); any other text the centre.
QPointF anchorPoint(const QString& anchor, const QRectF& box);

// The four corners of `extent` (top left, top right, bottom right, bottom
// left on screen) turned by `yaw` about the vertical centre line (a
// positive yaw brings the right edge towards the viewer) and `pitch` about
// the horizontal one (a positive pitch moves the top edge away), seen from
// `distance` × the width: each corner scaled by f = D / max(0.1 D, D + z)
// about the centre.
QPolygonF perspectiveCorners(const QRectF& extent, double yaw, double pitch, double distance);

// The projective map from `extent` to perspectiveCorners(); the identity
// when the extent is 1 pixel or less wide or high, or the warp degenerates.
QTransform perspectived(const QRectF& extent, double yaw, double pitch, double distance);

// The camera's map for a layer at depth d: about the canvas centre, zoom by
// max(scale, 0.01)^d, roll by rotation × d (counter-clockwise on screen),
// then pan by (−x W d, −y H d).
QTransform cameraTransform(const CameraPose& pose, double depth, QSize canvas);

}  // namespace MotionRenderer
