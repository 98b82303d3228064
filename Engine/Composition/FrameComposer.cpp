#include "Engine/Composition/FrameComposer.h"

#include "Engine/Effects/ClipEffectRenderer.h"
#include "Engine/Effects/ColorGrade.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Platform/Image/FloatImage.h"
#include "Platform/Image/PixelOps.h"
#include "Platform/Media/YuvMix.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace FrameComposer {
namespace {

Pixels::Blend pixelBlend(BlendMode m) {
  switch (m) {
    case BlendMode::screen:
      return Pixels::Blend::screen;
    case BlendMode::multiply:
      return Pixels::Blend::multiply;
    case BlendMode::overlay:
      return Pixels::Blend::overlay;
    case BlendMode::softLight:
      return Pixels::Blend::softLight;
    case BlendMode::add:
      return Pixels::Blend::add;
    case BlendMode::normal:
      break;
  }
  return Pixels::Blend::normal;
}

// `t` followed by the move that brings the image of `rect` back to (0, 0).
QTransform reorigin(const QTransform& t, const QRectF& rect) {
  const QRectF box = t.mapRect(rect);
  return t * QTransform::fromTranslate(-box.x(), -box.y());
}

double layerOpacity(const QorLayer& l, double seconds) {
  double op = l.baseOpacity;
  if (l.opacity) op *= l.opacity->value(seconds);
  return op;
}

// Working pictures of the current thread that nobody holds any more, for
// reuse: a 1080p picture is 8 MB, and a fresh one costs its page faults on
// every frame. A picture is taken out of the list while in use (a shared
// one would be copied on its first write) and handed back when its holder
// is destroyed; the composer may run nested inside motion rendering, so
// several can be out at once.
std::vector<QImage>& idlePictures() {
  thread_local std::vector<QImage> idle;
  return idle;
}

// Takes a picture of `size` out of `idle`; a null image when none fits.
QImage takeSized(std::vector<QImage>& idle, QSize size) {
  for (auto it = idle.begin(); it != idle.end(); ++it)
    if (it->size() == size) {
      QImage taken = std::move(*it);
      idle.erase(it);
      return taken;
    }
  return {};
}

class PooledPicture {
 public:
  PooledPicture() = default;
  explicit PooledPicture(QSize size) : image_(takeSized(idlePictures(), size)) {
    if (image_.isNull()) image_ = QImage(size, Pixels::kFormat);
  }
  PooledPicture(PooledPicture&& other) noexcept : image_(std::move(other.image_)) {}
  PooledPicture& operator=(PooledPicture&& other) noexcept {
    if (this != &other) {
      giveBack();
      image_ = std::move(other.image_);
    }
    return *this;
  }
  PooledPicture(const PooledPicture&) = delete;
  PooledPicture& operator=(const PooledPicture&) = delete;
  ~PooledPicture() { giveBack(); }

  QImage& image() { return image_; }
  const QImage& image() const { return image_; }

 private:
  void giveBack() {
    std::vector<QImage>& idle = idlePictures();
    // Only a picture no one else shares, and only a few.
    if (!image_.isNull() && image_.isDetached() && idle.size() < 4) idle.push_back(image_);
    image_ = QImage();
  }
  QImage image_;
};

// Clear canvases of the current thread for motion placements: each is
// wholly transparent while idle, so a placement is drawn without clearing
// a whole canvas first, and only its drawn part is cleared after use. A
// canvas is taken out while in use (the composer may run nested inside
// motion rendering); one is kept per thread, freed with the thread.
std::vector<QImage>& idleClearCanvases() {
  thread_local std::vector<QImage> idle;
  return idle;
}

class MotionCanvas {
 public:
  explicit MotionCanvas(QSize size) : image_(takeSized(idleClearCanvases(), size)) {
    if (!image_.isNull()) return;
    image_ = QImage(size, Pixels::kFormat);
    image_.fill(Qt::transparent);
  }
  MotionCanvas(const MotionCanvas&) = delete;
  MotionCanvas& operator=(const MotionCanvas&) = delete;
  // Clears `drawn` and keeps the canvas for the next placement, when no one
  // else holds it and it is still a canvas of the working format.
  ~MotionCanvas() {
    std::vector<QImage>& idle = idleClearCanvases();
    if (image_.isNull() || !image_.isDetached() || image_.format() != Pixels::kFormat ||
        MotionRenderer::wholeCanvas())
      return;
    // One is kept: a canvas of another size (the preview's draft size, say)
    // gives way to this one; a second of the same size is let go.
    if (!idle.empty()) {
      if (idle.front().size() == image_.size()) return;
      idle.clear();
    }
    const QRect r = drawn_.intersected(image_.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::memset(image_.scanLine(y) + qsizetype(r.left()) * 4, 0, size_t(r.width()) * 4);
    idle.push_back(std::move(image_));
  }
  QImage& image() { return image_; }
  void drawnIn(const QRect& r) { drawn_ = r; }

 private:
  QImage image_;
  QRect drawn_;
};

// Source-over of the part `drawn` of `picture` onto the same part of
// `canvas` (elsewhere the picture is transparent and changes nothing).
void drawPart(QImage& canvas, const QImage& picture, const QRect& drawn) {
  const QRect r = drawn.intersected(picture.rect());
  if (r.isEmpty()) return;
  QPainter painter(&canvas);
  painter.drawImage(r.topLeft(), picture, r);
}

struct Footage {
  const QorLayer* layer = nullptr;
  VideoFrame frame;
  Placement placement;
  PooledPicture working;  // null when the frame went straight onto the canvas
};

// The layer's picture in the working format at the placement's size.
PooledPicture workingPicture(const VideoFrame& source, QSize size) {
  PooledPicture working(size);
  if (!working.image().isNull() && Pixels::convertInto(working.image(), source)) return working;
  working.image() = Pixels::toWorking(source, size);
  return working;
}

// Whether the layer's colour stage changes its picture: a grade that does
// something, or, for a layer with an effect stack (which replaces the
// grade), an entry that does something.
bool hasColourStage(const QorLayer& l) {
  if (l.effects.isEmpty()) return !ColorGrade::isNoOp(l.grade);
  return std::any_of(l.effects.begin(), l.effects.end(),
                     [](const ClipEffect& e) { return !e.isNoOp(); });
}

bool wantsPersonMatte(const QorLayer& l) {
  if (l.effects.isEmpty()) return l.grade.skinProtect > 0;
  return std::any_of(l.effects.begin(), l.effects.end(), [](const ClipEffect& e) {
    return e.kind == ClipEffect::Kind::grade && e.grade && e.grade->skinProtect > 0;
  });
}

// The subject mask the stack asks for: that of the first entry masked by a
// subject, switched on or not.
const EffectMask* subjectMask(const QorLayer& l) {
  for (const ClipEffect& e : l.effects)
    if (e.mask && e.mask->kind == EffectMask::Kind::subject) return &*e.mask;
  return nullptr;
}

// The turn and mirroring of the stored picture as shown (the track
// matrix's linear part); identity for an upright source.
QTransform sourceOrientation(const QorLayer& l) {
  const AffineTransform& P = l.preferredTransform;
  return P.isIdentity() ? QTransform() : QTransform(P.a, P.b, P.c, P.d, 0, 0);
}

// The subject matte of the layer's frame, laid on the stored picture. Mattes
// are made from and kept for the upright picture, so the frame is turned
// upright for the segmenter (at most 540 high, as it segments) and the
// matte turned back onto the stored picture.
QImage layerMatte(const RenderServices& services, const QorLayer& l, const VideoFrame& source,
                  double sourceTime, SubjectMaskMode mode, std::optional<int> subject, bool exact) {
  const QTransform orient = sourceOrientation(l);
  const auto upright = [&]() -> QImage {
    const QSize display = source.displaySize();
    const QSizeF shown = orient.mapRect(QRectF(QPointF(), QSizeF(display))).size();
    const double s = shown.height() > 540 ? 540.0 / shown.height() : 1.0;
    const QSize stored(std::max(1, int(std::lround(display.width() * s))),
                       std::max(1, int(std::lround(display.height() * s))));
    const QImage picture = Pixels::toWorking(source, stored);
    if (picture.isNull() || orient.isIdentity()) return picture;
    return picture.transformed(orient);
  };
  const QImage matte = services.matte(*l.sourceURL, sourceTime, mode, subject, exact, upright);
  if (matte.isNull() || orient.isIdentity()) return matte;
  return matte.transformed(orient.inverted());
}

std::optional<int> subjectOf(const EffectMask& mask) {
  if (!mask.subjectIndex) return std::nullopt;
  return int(*mask.subjectIndex);
}

// The colour stage: the clip's grade, or its effect stack, which replaces
// it. The picture is taken from the source straight to float, so deep
// sources are graded without a pass through 8 bits. Mattes come from the
// services' subject mattes, stretched onto the picture: the subject matte for the
// stack's subject masks (no matte, no subject-masked entry), and the
// person matte for skin protection (the subject matte when that is of
// people). Null when the picture can't be made.
QImage graded(const VideoFrame& source, const QorLayer& l, QSize size, double seconds, bool exact,
              const RenderServices& services) {
  Pixels::FloatImage image = Pixels::toFloat(source, size);
  if (image.isNull()) image = Pixels::toFloat(Pixels::toWorking(source, size));
  if (image.isNull()) return {};
  std::vector<float> subject;
  std::vector<float> person;
  if (services.hasMattes() && l.sourceURL) {
    const double sourceTime = source.sourceSeconds.value_or(l.sourceSeconds(seconds));
    const EffectMask* mask = subjectMask(l);
    const std::optional<SubjectMaskMode> mode =
        mask ? std::optional(mask->resolvedSubjectMode()) : std::nullopt;
    if (mask) {
      const QImage matte =
          layerMatte(services, l, source, sourceTime, *mode, subjectOf(*mask), exact);
      if (!matte.isNull()) subject = Pixels::greyPlane(matte, size);
    }
    if (wantsPersonMatte(l)) {
      if (!subject.empty() && *mode == SubjectMaskMode::person() && !mask->subjectIndex) {
        person = subject;
      } else {
        const QImage matte = layerMatte(services, l, source, sourceTime, SubjectMaskMode::person(),
                                        std::nullopt, exact);
        if (!matte.isNull()) person = Pixels::greyPlane(matte, size);
      }
    }
  }
  const std::vector<float>* personMatte = person.empty() ? nullptr : &person;
  if (l.effects.isEmpty())
    ColorGrade::apply(l.grade, image, personMatte);
  else
    ClipEffectRenderer::apply(l.effects, image, seconds, subject.empty() ? nullptr : &subject,
                              personMatte);
  return Pixels::toWorkingImage(image);
}

// Whether the placed frame lands pixel for pixel on the whole canvas.
bool fillsCanvasExactly(const Placement& p, QSize canvas) {
  return p.workingSize == canvas && p.toCanvas.type() == QTransform::TxNone;
}

// The subject of the last footage, laid where the footage lies, transparent
// elsewhere; null without a matte.
QImage subjectCutout(const Footage& f, SubjectMaskMode mode, QSize canvas, double seconds,
                     bool exact, const RenderServices& services) {
  if (!services.hasMattes() || !f.layer->sourceURL) return {};
  const double sourceTime = f.frame.sourceSeconds.value_or(f.layer->sourceSeconds(seconds));
  const QImage matte =
      layerMatte(services, *f.layer, f.frame, sourceTime, mode, std::nullopt, exact);
  if (matte.isNull()) return {};
  QImage cut = f.working.image().isNull() ? Pixels::toWorking(f.frame, f.placement.workingSize)
                                          : f.working.image().copy();
  Pixels::applyMask(cut, matte);  // the matte stretched onto the frame
  QImage out(canvas, Pixels::kFormat);
  out.fill(Qt::transparent);
  Pixels::drawOver(out, cut, f.placement.toCanvas);
  return out;
}

}  // namespace

Placement place(QSize sourceSize, const QorLayer& layer, QSize renderSize, double seconds,
                Quality quality) {
  const double W = renderSize.width();
  const double H = renderSize.height();
  Placement out;
  out.workingSize = sourceSize;

  // 1. Source orientation: the track matrix's rotation and mirroring, its
  // translation dropped.
  const AffineTransform& P = layer.preferredTransform;
  const QTransform orient = P.isIdentity() ? QTransform() : QTransform(P.a, P.b, P.c, P.d, 0, 0);
  const QSizeF oriented = orient.mapRect(QRectF(QPointF(), QSizeF(sourceSize))).size();

  // 2. Reduction of oversized frames (uniform, so it commutes with step 1).
  if (oriented.width() > 1 && oriented.height() > 1) {
    const double s = std::max(W / oriented.width(), H / oriented.height()) * quality.headroom;
    out.reduction = s;
    if (s < 0.95)
      out.workingSize = QSize(std::max(1, int(std::lround(sourceSize.width() * s))),
                              std::max(1, int(std::lround(sourceSize.height() * s))));
  }
  const QRectF working(QPointF(), QSizeF(out.workingSize));
  QTransform t = reorigin(orient, working);

  // 3–4. The colour stage keeps the geometry.

  // 5. User rotation (clockwise on screen) and flips about the centre.
  if (layer.transform &&
      (layer.transform->flipH || layer.transform->flipV || layer.transform->rotateDeg != 0)) {
    QTransform r;
    r.rotate(layer.transform->rotateDeg);
    QTransform m(layer.transform->flipH ? -1 : 1, 0, 0, layer.transform->flipV ? -1 : 1, 0, 0);
    t = reorigin(t * r * m, working);
  }

  // 6. Fill or fit, then the user's scale and position.
  const QRectF extent = t.mapRect(working);
  const double w = extent.width();
  const double h = extent.height();
  if (w > 0 && h > 0) {
    const bool sameOrientation = (W >= H && w >= h) || (W < H && w < h);
    double s = sameOrientation ? std::max(W / w, H / h) : std::min(W / w, H / h);
    double dx = 0;
    double dy = 0;
    if (layer.transform) {
      const ClipTransform::Resolved r = layer.transform->resolved(
          (seconds - layer.clipStart) * std::max(layer.clipSpeed, 0.0001));
      s *= std::max(r.scale, 0.01);
      dx = r.x * W;
      dy = r.y * H;  // y downward here
    }
    const double ew = w * s;
    const double eh = h * s;
    t = t * QTransform::fromScale(s, s) *
        QTransform::fromTranslate((W - ew) * 0.5 - extent.x() * s + dx,
                                  (H - eh) * 0.5 - extent.y() * s + dy);
  }
  out.toCanvas = t;  // 7. drawing clips to the canvas
  return out;
}

QImage compose(const QList<QorLayer>& layers, const QList<QorMotionPlacement>& motions,
               QSize renderSize, double seconds, Quality quality, bool exact,
               const FrameSource& frame, const RenderServices& services) {
  QImage result(renderSize, Pixels::kFormat);
  if (result.isNull()) return result;
  composeInto(result, layers, motions, seconds, quality, exact, frame, services);
  return result;
}

void composeInto(QImage& canvas, const QList<QorLayer>& layers,
                 const QList<QorMotionPlacement>& motions, double seconds, Quality quality,
                 bool exact, const FrameSource& frame, const RenderServices& services) {
  if (canvas.isNull()) return;
  if (canvas.format() != Pixels::kFormat) canvas.convertTo(Pixels::kFormat);
  const QSize renderSize = canvas.size();
  // Until something is drawn the canvas is black in meaning only: a first
  // picture that covers it exactly is converted straight onto it.
  bool blank = true;
  auto touch = [&] {
    if (blank) canvas.fill(Qt::black);
    blank = false;
  };

  struct Item {
    double z;
    const QorLayer* layer;
    const QorMotionPlacement* motion;
  };
  QList<Item> stack;
  for (const QorLayer& l : layers) stack.append({l.zIndex, &l, nullptr});
  for (const QorMotionPlacement& m : motions)
    if (m.isVisible(seconds)) stack.append({m.zIndex, nullptr, &m});
  std::stable_sort(stack.begin(), stack.end(),
                   [](const Item& a, const Item& b) { return a.z < b.z; });

  std::optional<Footage> last;
  for (const Item& item : stack) {
    if (item.motion) {
      // Drawn on a clear canvas and blended only where it drew.
      MotionCanvas motion(renderSize);
      const std::optional<QRect> drawn =
          services.drawMotion(*item.motion, seconds - item.motion->start, motion.image());
      if (!drawn) continue;
      motion.drawnIn(*drawn);
      QImage cut;
      if (item.motion->behindSubject && last)
        cut =
            subjectCutout(*last, *item.motion->behindSubject, renderSize, seconds, exact, services);
      touch();
      drawPart(canvas, motion.image(), *drawn);
      if (!cut.isNull()) Pixels::drawOver(canvas, cut, QTransform());
      continue;
    }
    const QorLayer& l = *item.layer;
    const VideoFrame source = frame ? frame(l) : VideoFrame{};
    if (source.isNull()) continue;
    // Placed at its display size: an anamorphic picture is widened as it
    // is converted, never cropped by its stored shape.
    Footage f{&l, source, place(source.displaySize(), l, renderSize, seconds, quality), {}};
    const double op = layerOpacity(l, seconds);
    const bool drawn = op > 0.001;
    // An opaque picture that covers every pixel, with no colour stage to go
    // through, replaces what lies below; one with alpha is laid over black.
    const bool colour = hasColourStage(l);
    if (drawn && op >= 0.999 && l.blendMode == BlendMode::normal && l.effects.isEmpty() &&
        !colour && !source.nativeAlpha() && fillsCanvasExactly(f.placement, renderSize) &&
        Pixels::convertInto(canvas, source)) {
      blank = false;
      last = std::move(f);
      continue;
    }
    if (!drawn) {  // still the last footage; its picture is made only if asked
      last = std::move(f);
      continue;
    }
    if (colour)
      f.working.image() = graded(source, l, f.placement.workingSize, seconds, exact, services);
    else
      f.working = workingPicture(source, f.placement.workingSize);
    if (f.working.image().isNull()) continue;
    {
      touch();
      if (l.blendMode == BlendMode::normal)
        Pixels::drawOver(canvas, f.working.image(), f.placement.toCanvas, op < 0.999 ? op : 1.0);
      else
        Pixels::blend(canvas, f.working.image(), f.placement.toCanvas, pixelBlend(l.blendMode),
                      op < 0.999 ? op : 1.0);
    }
    last = std::move(f);
  }
  touch();
}

namespace {

// A layer drawn as its source's frame alone: no orientation, transform,
// effect, grade or blend (its opacity aside).
bool isUntouched(const QorLayer& l) {
  return l.preferredTransform.isIdentity() && !l.transform && l.blendMode == BlendMode::normal &&
         l.effects.isEmpty() && !hasColourStage(l);
}

// A frame whose samples are the canvas's pixels one for one: the render
// size, square pixels.
bool isWholeCanvas(const VideoFrame& source, QSize renderSize) {
  return source.size() == renderSize && source.displaySize() == renderSize;
}

}  // namespace

std::optional<VideoFrame> composeYuv(const QList<QorLayer>& layers,
                                     const QList<QorMotionPlacement>& motions, QSize renderSize,
                                     double seconds, const FrameSource& frame,
                                     const RenderServices& services) {
  if (layers.isEmpty() || !frame) return std::nullopt;
  struct Item {
    double z;
    const QorLayer* layer;
    VideoFrame source;
    const QorMotionPlacement* motion;
  };
  QList<Item> stack;
  for (const QorLayer& l : layers) {
    if (!isUntouched(l)) return std::nullopt;
    VideoFrame source = frame(l);
    if (source.isNull()) continue;
    if (!source.frame || !isWholeCanvas(source, renderSize)) return std::nullopt;
    stack.append({l.zIndex, &l, std::move(source), nullptr});
  }
  if (stack.isEmpty()) return std::nullopt;
  // The kind of the first frame is the picture's; every other must match.
  const std::optional<double> sourceSeconds = stack.front().source.sourceSeconds;
  std::optional<YuvPicture> picture = YuvPicture::blackLike(stack.front().source);
  if (!picture) return std::nullopt;
  for (const Item& item : stack)
    if (!picture->accepts(item.source)) return std::nullopt;
  for (const QorMotionPlacement& m : motions)
    if (m.isVisible(seconds)) {
      if (m.behindSubject) return std::nullopt;
      stack.append({m.zIndex, nullptr, {}, &m});
    }
  std::stable_sort(stack.begin(), stack.end(),
                   [](const Item& a, const Item& b) { return a.z < b.z; });
  for (const Item& item : stack) {
    if (item.motion) {
      MotionCanvas motion(renderSize);
      const std::optional<QRect> drawn =
          services.drawMotion(*item.motion, seconds - item.motion->start, motion.image());
      if (!drawn) continue;
      motion.drawnIn(*drawn);
      picture->drawOver(motion.image(), *drawn);
      continue;
    }
    const double op = layerOpacity(*item.layer, seconds);
    if (op > 0.001) picture->mix(item.source, op >= 0.999 ? 1.0 : op);
  }
  return picture->take(sourceSeconds);
}

std::optional<VideoFrame> passThrough(const QList<QorLayer>& layers,
                                      const QList<QorMotionPlacement>& motions, QSize renderSize,
                                      double seconds, const FrameSource& frame) {
  if (layers.size() != 1 || !frame) return std::nullopt;
  for (const QorMotionPlacement& m : motions)
    if (m.isVisible(seconds)) return std::nullopt;
  const QorLayer& l = layers.front();
  if (!l.preferredTransform.isIdentity() || l.transform || l.opacity || l.baseOpacity < 0.999 ||
      l.blendMode != BlendMode::normal || !l.effects.isEmpty() || hasColourStage(l))
    return std::nullopt;
  VideoFrame source = frame(l);
  if (source.isNull() || !isWholeCanvas(source, renderSize) || source.nativeAlpha())
    return std::nullopt;
  return source;
}

}  // namespace FrameComposer
