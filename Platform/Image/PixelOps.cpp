#include "Platform/Image/PixelOps.h"

#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/SwsColour.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Pixels {
namespace {

// One scaler per thread, reused while the geometry and formats stay the
// same (sws_getCachedContext frees and remakes it otherwise).
SwsContext* cachedScaler(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df,
                         int flags) {
  thread_local SwsContextPtr context;
  SwsContext* c = sws_getCachedContext(context.release(), sw, sh, sf, dw, dh, df, flags, nullptr,
                                       nullptr, nullptr);
  context.reset(c);
  return c;
}

// AV_PIX_FMT_RGB32 is ARGB in native byte order: QImage's ARGB32 layout.
constexpr AVPixelFormat kAvWorking = AV_PIX_FMT_RGB32;

bool isWholePixelMove(const QTransform& t) {
  return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) &&
         t.dy() == std::round(t.dy());
}

}  // namespace

namespace {

bool hasAlpha(const AVFrame* frame) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  return !desc || (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// Converts `frame` into `out` (ARGB32 layout, its size the target size).
bool convert(const AVFrame* frame, QImage& out) {
  const QSize size = out.size();
  const AVPixelFormat source = swsWithoutJ(AVPixelFormat(frame->format));
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
  if (!desc) return false;
  const bool reduces = size.width() < frame->width || size.height() < frame->height;
  const bool same = size.width() == frame->width && size.height() == frame->height;
  // At the same size swscale takes its SIMD converter (chroma as sited, no
  // resampling); a reduction takes Lanczos on its SIMD path too (exact
  // rounding and full-chroma interpolation would force the slow path, four
  // times the cost, for differences below one level); an enlargement keeps
  // full chroma and exact rounding.
  const int flags = same      ? SWS_BILINEAR
                    : reduces ? SWS_LANCZOS
                              : SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  SwsContext* sws = cachedScaler(frame->width, frame->height, source, size.width(), size.height(),
                                 kAvWorking, flags);
  if (!sws) return false;
  const bool yuv =
      desc->nb_components >= 3 && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
  if (yuv) setYuvToRgb(sws, sourceColour(frame));
  uint8_t* dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
  return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) ==
         size.height();
}

}  // namespace

QImage toWorking(const VideoFrame& v, QSize size) {
  if (!v.frame) {
    if (v.image.isNull()) return {};
    QImage image = v.image.format() == kFormat ? v.image : v.image.convertToFormat(kFormat);
    if (size.isEmpty() || size == image.size()) return image;
    return lanczosResize(image, size);
  }
  const AVFrame* frame = v.frame.get();
  if (frame->width <= 0 || frame->height <= 0) return {};
  if (size.isEmpty()) size = QSize(frame->width, frame->height);
  const bool alpha = hasAlpha(frame);
  QImage image(size, alpha ? QImage::Format_ARGB32 : kFormat);
  if (image.isNull() || !convert(frame, image)) return {};
  if (alpha) image.convertTo(kFormat);
  return image;
}

bool convertInto(QImage& target, const VideoFrame& v) {
  if (!v.frame || target.isNull() || target.format() != kFormat) return false;
  const AVFrame* frame = v.frame.get();
  if (frame->width <= 0 || frame->height <= 0 || hasAlpha(frame)) return false;
  return convert(frame, target);
}

QImage lanczosResize(const QImage& in, QSize size) {
  if (in.isNull() || size.isEmpty()) return {};
  const QImage image = in.format() == kFormat ? in : in.convertToFormat(kFormat);
  if (size == image.size()) return image;
  SwsContext* sws = cachedScaler(image.width(), image.height(), kAvWorking, size.width(),
                                 size.height(), kAvWorking, SWS_LANCZOS | SWS_ACCURATE_RND);
  if (!sws) return {};
  QImage out(size, kFormat);
  if (out.isNull()) return {};
  const uint8_t* src[4] = {image.constBits(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  uint8_t* dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
  if (sws_scale(sws, src, srcStride, 0, image.height(), dst, dstStride) != size.height()) return {};
  return out;
}

QImage solid(QSize size, QColor colour) {
  QImage image(size, kFormat);
  image.fill(colour);
  return image;
}

void drawOver(QImage& canvas, const QImage& source, const QTransform& toCanvas, double opacity) {
  if (opacity <= 0 || source.isNull() || canvas.isNull()) return;
  QPainter p(&canvas);
  p.setRenderHint(QPainter::SmoothPixmapTransform, !isWholePixelMove(toCanvas));
  p.setTransform(toCanvas);
  if (opacity < 1) p.setOpacity(opacity);
  p.drawImage(QPointF(0, 0), source);
}

void blend(QImage& canvas, const QImage& source, const QTransform& toCanvas, Blend mode,
           double opacity) {
  if (mode == Blend::normal) {
    drawOver(canvas, source, toCanvas, opacity);
    return;
  }
  if (opacity <= 0 || source.isNull() || canvas.isNull()) return;
  {
    QPainter p(&canvas);
    // QPainter's blend modes at reduced opacity interpolate between the
    // destination and the blended pixel: the dissolve, in the same pass.
    if (opacity < 0.999) p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !isWholePixelMove(toCanvas));
    p.setTransform(toCanvas);
    switch (mode) {
      case Blend::screen:
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        break;
      case Blend::multiply:
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        break;
      case Blend::overlay:
        p.setCompositionMode(QPainter::CompositionMode_Overlay);
        break;
      case Blend::softLight:
        p.setCompositionMode(QPainter::CompositionMode_SoftLight);
        break;
      case Blend::add:
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        break;
      case Blend::normal:
        break;
    }
    p.drawImage(QPointF(0, 0), source);
  }
}

void dissolve(QImage& canvas, const QImage& target, double t) {
  if (canvas.size() != target.size() || canvas.isNull()) return;
  if (canvas.format() != kFormat) canvas.convertTo(kFormat);
  const QImage other = target.format() == kFormat ? target : target.convertToFormat(kFormat);
  if (std::isnan(t)) t = 0;
  const uint32_t w = uint32_t(std::lround(std::clamp(t, 0.0, 1.0) * 256));
  const uint32_t keep = 256 - w;
  for (int y = 0; y < canvas.height(); ++y) {
    uchar* a = canvas.scanLine(y);
    const uchar* b = other.constScanLine(y);
    const int n = canvas.width() * 4;
    for (int i = 0; i < n; ++i) a[i] = uchar((a[i] * keep + b[i] * w + 128) >> 8);
  }
}

void applyMask(QImage& image, const QImage& maskIn) {
  if (image.isNull() || maskIn.isNull()) return;
  if (image.format() != kFormat) image.convertTo(kFormat);
  QImage mask = maskIn.convertToFormat(QImage::Format_Grayscale8);
  if (mask.size() != image.size())
    mask = mask.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (int y = 0; y < image.height(); ++y) {
    uchar* p = image.scanLine(y);
    const uchar* m = mask.constScanLine(y);
    for (int x = 0; x < image.width(); ++x)
      for (int c = 0; c < 4; ++c) p[x * 4 + c] = uchar((p[x * 4 + c] * m[x] + 127) / 255);
  }
}

}  // namespace Pixels
