#pragma once
// What a person can point at on the canvas: the motion clips on screen at
// the playhead turned into a flat list of canvas regions (targets), in
// drawing order, and the pick of the one under a pointer.
//
// A target is a whole drawn image, text, rect or circle layer (the first
// copy of a repeated layer), or a web layer. Boxes come from the
// renderer's recording pass (MotionRenderer::hitBoxes), so they follow the
// picture: what is not drawn has no target. Path, video and group layers
// give none (a group's children do).
//
// Web layers: one target per labelled element of the baked document at
// that time (from its elements sidecar, through the shared cache), mapped
// from document pixels through the layer's drawn extent; a layer whose
// elements cannot be read is one whole-layer target (not text, no text), and
// one whose document has no marked elements gives none.
//
// Holds nothing; every call recomputes at the given time. Runs on the
// caller's thread (the canvas overlay calls it on the main thread).

#include "Engine/Model/MotionClip.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

namespace MotionHitTest {

struct Target {
  QUuid motionID;
  QList<int> path;                 // index path of the layer in the clip's spec
  std::optional<QString> element;  // a web element's label; none for a whole layer
  bool isText = false;
  std::optional<QString> text;  // a text layer's text
  // In canvas fractions: origin top left, y down, 1 = the whole width/height.
  QRectF rect;
  std::optional<QSizeF> docPxPerFrac;  // web elements only

  // "<clip uuid upper case>/<path joined with .>/<element or nothing>".
  QString id() const;
  bool operator==(const Target&) const = default;
};

// The targets of the clips active at `time` (timeline seconds) on a canvas
// of `canvas` pixels: clips by track, lower first (stable), each active
// from its start up to (not including) start + max(duration, 0.2); within
// a clip, the renderer's drawing order, its boxes measured with `painters`.
// None for an empty canvas.
QList<Target> targets(const QList<MotionClip>& motions, QSize canvas, double time,
                      const MotionRenderer::AssetURLProvider& assetURL,
                      const MotionRenderer::Painters& painters = MotionRenderer::realPainters());

// The target under `point` (canvas fractions): among those whose rect holds
// it (minimum edges in, maximum edges out), the smallest web element (the
// first on equal areas), else the last one. None when no rect holds it.
std::optional<Target> hit(const QList<Target>& targets, QPointF point);

struct ScopedLayer {
  MotionLayer layer;
  double scopeDuration = 0;  // the clip's, or the nearest enclosing childDurationSec
};

// The layer at `path` with the duration of the time scope it lives in;
// none for an empty path or an index outside its list.
std::optional<ScopedLayer> layer(const QList<int>& path, const MotionSpec& spec);

// The sum of `childTimeOffsetSec` of the groups enclosing the layer at
// `path` (stopping at an index outside its list); 0 for a path of 0 or 1
// index.
double groupOffset(const QList<int>& path, const MotionSpec& spec);

}  // namespace MotionHitTest
