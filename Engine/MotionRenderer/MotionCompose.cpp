#include "Engine/MotionRenderer/MotionCompose.h"

#include "Engine/Motion/MotionControlTargets.h"
#include "Engine/Motion/MotionCounter.h"
#include "Engine/Motion/MotionLayerEvaluation.h"
#include "Engine/MotionRenderer/MotionBaseImage.h"
#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/MotionPlacement.h"
#include "Platform/Image/FloatImage.h"
#include "Platform/Image/RasterKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace MotionRenderer {
namespace {

using Kind = MotionLayer::Kind;
using Mode = QPainter::CompositionMode;

// The layer's blend; any text that names none draws normal.
Mode blendOf(const QString& blend) {
  if (blend == u"screen") return QPainter::CompositionMode_Screen;
  if (blend == u"multiply") return QPainter::CompositionMode_Multiply;
  if (blend == u"overlay") return QPainter::CompositionMode_Overlay;
  if (blend == u"softLight") return QPainter::CompositionMode_SoftLight;
  if (blend == u"add") return QPainter::CompositionMode_Plus;
  return QPainter::CompositionMode_SourceOver;
}

// The copy with its per-copy values.
MotionLayer variant(const MotionLayer& layer, int c) {
  MotionLayer copy = layer;
  if (layer.repeatValues && !layer.repeatValues->isEmpty())
    copy.text = layer.repeatValues->at(c % layer.repeatValues->size());
  if (layer.repeatColors && !layer.repeatColors->isEmpty())
    copy.colorHex = layer.repeatColors->at(c % layer.repeatColors->size());
  if (layer.repeatNumbers && !layer.repeatNumbers->isEmpty() && layer.repeatField)
    MotionControlTargets::setValue(copy, *layer.repeatField,
                                   layer.repeatNumbers->at(c % layer.repeatNumbers->size()),
                                   std::nullopt);
  return copy;
}

struct Raw {
  Picture picture;
  std::optional<QRectF> box;
  QList<HitBox> childBoxes;
  // A group's picture: the part of it its children drew (the rest is
  // transparent).
  std::optional<QRect> content;
};

// Grows `drawn` (may be null) by `r`.
void grow(QRect* drawn, const QRect& r) {
  if (drawn && !r.isEmpty()) *drawn = drawn->united(r);
}

// The canvas pixels a placed group picture can reach when only `content`
// of it holds anything: the content's mapped box with a margin for the
// resampling of a reduced drawing, within what the whole picture reaches.
QRect groupReach(const Placed& placed, const QRect& content, const QRect& whole, QSize canvas) {
  if (content.isEmpty()) return {};
  const QTransform full = QTransform::fromTranslate(content.x(), content.y()) *
                          placed.picture.toLocal * placed.toCanvas;
  return reachOf(full, content.size(), canvas).adjusted(-4, -4, 4, 4).intersected(whole);
}

std::optional<Raw> groupPicture(const MotionLayer& layer, double t, int index,
                                const ComposeCall& call) {
  if (call.depth > 2 || !layer.children || layer.children->isEmpty()) return std::nullopt;
  const double ct = t - layer.childTimeOffsetSec;
  if (!(ct >= 0)) return std::nullopt;
  if (layer.childDurationSec && ct > *layer.childDurationSec) return std::nullopt;
  Raw raw;
  ComposeCall inner = call;
  inner.time = ct;
  inner.clipDuration = layer.childDurationSec.value_or(call.clipDuration);
  inner.depth = call.depth + 1;
  inner.path = call.path;
  inner.path.append(index);
  inner.camera.reset();
  inner.record = nullptr;
  if (call.record) inner.record = [&raw](const HitBox& b) { raw.childBoxes.append(b); };
  if (call.record) {
    // Recording only: the children's boxes are all that is kept, and the
    // group's picture counts only by its extent, the canvas.
    QImage none;
    compose(*layer.children, none, inner);
    QImage stand(1, 1, QImage::Format_ARGB32_Premultiplied);
    stand.fill(Qt::transparent);
    raw.picture = {stand, QTransform::fromScale(call.canvas.width(), call.canvas.height())};
    return raw;
  }
  QImage image = clearCanvas(call.canvas);
  raw.content = QRect();
  inner.drawn = &*raw.content;
  compose(*layer.children, image, inner);
  raw.picture = Picture::at(image);
  return raw;
}

// A layer's base picture painted ahead of the layer loop (the painters run
// on any thread): absent when the loop paints it itself.
using Painted = std::optional<std::optional<Picture>>;

std::optional<Raw> rawPicture(const MotionLayer& copy, double t, int index, const ComposeCall& call,
                              const Painted& painted = std::nullopt) {
  const Painters& p = call.painters ? *call.painters : realPainters();
  if (copy.kind == Kind::group) return groupPicture(copy, t, index, call);
  if (copy.kind == Kind::text && copy.unit) {
    std::optional<BoxedPicture> units = p.units ? p.units(copy, call.canvas, t) : std::nullopt;
    if (!units || units->picture.isNull()) return std::nullopt;
    return Raw{units->picture, units->box, {}, std::nullopt};
  }
  if (copy.kind == Kind::text && (copy.letterStaggerSec > 0 || copy.delivery == u"letters")) {
    std::optional<Picture> letters = p.letters ? p.letters(copy, call.canvas, t) : std::nullopt;
    if (!letters || letters->isNull()) return std::nullopt;
    return Raw{*letters, std::nullopt, {}, std::nullopt};
  }
  std::optional<Picture> base =
      painted ? *painted : baseImage(copy, call.canvas, t, call.clipDuration, call.assetURL, p);
  if (!base || base->isNull()) return std::nullopt;
  Raw raw{*base, std::nullopt, {}, std::nullopt};
  if (copy.kind == Kind::rect || copy.kind == Kind::circle)
    if (const std::optional<QSizeF> size = shapeSize(copy, call.canvas, t))
      raw.box = QRectF(QPointF(), *size);
  if (copy.kind == Kind::path) {
    // A path is drawn on the canvas: that is its box, and a reveal wipes
    // over the whole of it.
    raw.box = QRectF(QPointF(), QSizeF(call.canvas));
    const bool reveals = std::any_of(
        copy.animations.begin(), copy.animations.end(),
        [](const MotionAnimation& a) { return a.property == MotionAnimation::Property::reveal; });
    if (reveals && raw.picture.extent() != *raw.box) {
      QImage full = clearCanvas(call.canvas);
      drawPicture(full, raw.picture, QTransform());
      raw.picture = Picture::at(full);
    }
  }
  return raw;
}

// The strokes of a frame's paths painted side by side on the band pool:
// each is a canvas-wide rasterisation, the longest serial step of a
// document of many paths. Only single-copy paths of a drawing call at the
// top level, and only when the budget allows every layer's copies, so the
// loop's own accounting is unchanged; a list with fewer than two such paths
// is left to the loop.
std::vector<Painted> paintPathsAhead(const QList<MotionLayer>& layers, const ComposeCall& call) {
  std::vector<Painted> painted;
  if (call.record || call.depth != 0 || !(call.time >= 0)) return painted;
  const Painters& p = call.painters ? *call.painters : realPainters();
  if (!p.path) return painted;
  std::vector<int> paths;
  qint64 copies = 0;
  for (int i = 0; i < layers.size(); ++i) {
    const MotionLayer& l = layers.at(i);
    if (l.isMaskSource) continue;
    const int n = MotionLayerEvaluation::effectiveRepeatCount(l);
    copies += n;
    if (l.kind == Kind::path && n == 1 && !l.repeatValues && !l.repeatColors && !l.repeatNumbers)
      paths.push_back(i);
  }
  if (paths.size() < 2 || copies > call.budget->remaining) return painted;
  painted.resize(size_t(layers.size()));
  // One path a piece: rows of a picture as wide as a piece.
  Pixels::forEachRows(int(paths.size()), 16384, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const int i = paths[k];
      painted[size_t(i)] = p.path(layers.at(i), call.canvas, call.time);
    }
  });
  return painted;
}

}  // namespace

void compose(const QList<MotionLayer>& layers, QImage& canvas, const ComposeCall& call) {
  const std::optional<CameraPose> pose = cameraPose(call.camera, call.depth, call.time);
  Budget& budget = *call.budget;
  const std::vector<Painted> painted = paintPathsAhead(layers, call);
  for (int i = 0; i < layers.size(); ++i) {
    const MotionLayer& layer = layers.at(i);
    if (layer.isMaskSource) continue;
    const int wanted = MotionLayerEvaluation::effectiveRepeatCount(layer);
    const int limit = layer.kind == Kind::text && layer.repeatValues ? 60 : 120;
    const int copies = std::min(wanted, limit);
    const Mode mode = blendOf(layer.blend);
    const bool gather = !call.record && wanted >= 2 && mode != QPainter::CompositionMode_SourceOver;
    QImage gathered = gather ? clearCanvas(call.canvas) : QImage();
    QRect gatheredReach;  // what the copies drew on `gathered`
    const bool variants = layer.repeatValues || layer.repeatColors || layer.repeatNumbers;
    const bool masked = layer.maskWith && *layer.maskWith >= 0 && *layer.maskWith < layers.size();
    QList<int> layerPath = call.path;
    layerPath.append(i);

    for (int c = 0; c < copies; ++c) {
      if (budget.remaining <= 0) {
        budget.exhausted = true;
        break;
      }
      --budget.remaining;
      MotionLayer copy = c > 0 || variants ? variant(layer, c) : layer;
      const double t = call.time - c * layer.repeatDelaySec;
      if (!(t >= 0)) continue;  // not started yet
      if (layer.kind == Kind::text)
        if (std::optional<QString> counted = MotionCounter::counterText(layer, t))
          copy.text = *counted;

      std::optional<Raw> raw = rawPicture(
          copy, t, i, call, c == 0 && size_t(i) < painted.size() ? painted[size_t(i)] : Painted());
      if (!raw) continue;
      PlaceInput in;
      in.copy = &copy;
      in.stored = &layer;
      in.picture = raw->picture;
      in.box = raw->box;
      in.copyIndex = c;
      in.time = t;
      in.clipDuration = call.clipDuration;
      in.layerPath = layerPath;
      in.canvas = call.canvas;
      in.pose = pose;
      in.memo = call.memo;
      const std::optional<Placed> placed = place(in);
      if (!placed) continue;

      if (call.record) {
        if (layer.kind == Kind::group) {
          for (HitBox b : raw->childBoxes) {
            b.placement = b.placement * placed->placement;
            call.record(b);
          }
        } else {
          call.record(HitBox{layerPath, c, placed->box, placed->placement});
        }
        continue;  // a recording pass draws nothing
      }

      const double alpha =
          (c == 0 ? 1.0 : std::pow(std::max(layer.repeatOpacity, 0.0), c)) * placed->opacity;
      if (!(alpha > 0.001)) continue;
      const double fade = alpha < 0.999 ? alpha : 1.0;

      Picture picture = placed->picture;
      QTransform toCanvas = placed->toCanvas;
      // What this copy can change: the part of the canvas its picture
      // reaches, or for a group whose picture is still its children's
      // drawing, the part they drew.
      std::optional<QRect> limit;
      if (raw->content && placed->picture.image.cacheKey() == raw->picture.image.cacheKey() &&
          placed->picture.toLocal == raw->picture.toLocal)
        limit = groupReach(*placed, *raw->content,
                           reachOf(picture.toLocal * toCanvas, picture.image.size(), call.canvas),
                           call.canvas);
      if (masked) {
        if (std::optional<QImage> mask =
                maskPicture(layers, *layer.maskWith, t, call.clipDuration, call.canvas, pose,
                            call.assetURL, call.painters ? *call.painters : realPainters())) {
          QImage cut = clearCanvas(call.canvas);
          const QRect reach = drawPicture(cut, picture, toCanvas, 1,
                                          QPainter::CompositionMode_SourceOver, call.memo);
          RasterKernels::multiplyByAlpha(cut, *mask, layer.maskInvert);
          picture = Picture::at(cut);
          toCanvas = QTransform();
          limit = limit ? limit->intersected(reach) : reach;
        }
      }
      QRect reach;
      if (gather)
        reach = drawPicture(gathered, picture, toCanvas, fade, QPainter::CompositionMode_SourceOver,
                            call.memo);
      else
        reach = drawPicture(canvas, picture, toCanvas, fade, mode, call.memo);
      if (limit) reach = reach.intersected(*limit);
      grow(gather ? &gatheredReach : call.drawn, reach);
    }
    if (gather && !gatheredReach.isEmpty()) {
      drawPicture(canvas, Picture::at(gathered), QTransform(), 1, mode);
      grow(call.drawn, gatheredReach);
    }
  }
}

}  // namespace MotionRenderer
