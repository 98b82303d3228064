#include "Platform/Media/FrameImage.h"

#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/SwsColour.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

QImage frameToImage(const AVFrame* frame, QSize size) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return {};
  if (size.isEmpty()) size = QSize(frame->width, frame->height);

  bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat source = swsWithoutJ(AVPixelFormat(frame->format), &fullRange);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
  if (!desc) return {};

  SwsContextPtr sws(sws_getContext(
      frame->width, frame->height, source, size.width(), size.height(), AV_PIX_FMT_RGBA,
      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  if (!sws) return {};
  const bool yuv =
      desc->nb_components >= 3 && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
  if (yuv) {
    const int* coefficients = sws_getCoefficients(swsMatrix(frame));
    sws_setColorspaceDetails(sws.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
  }

  // swscale wants aligned rows; the image adopts the buffer and frees it.
  const int stride = FFALIGN(size.width() * 4, 64);
  auto* pixels = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(size.height())));
  if (!pixels) return {};
  QImage image(
      pixels, size.width(), size.height(), stride, QImage::Format_RGBA8888,
      [](void* p) { av_free(p); }, pixels);
  uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
  const int dstStride[4] = {stride, 0, 0, 0};
  if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) !=
      size.height())
    return {};
  return image;
}

QImage turnedFrameImage(const AVFrame* frame, QSize natural, const AffineTransform& turn,
                        QSize out) {
  QSize stored = out;
  if (turn.a == 0 && turn.d == 0) {
    stored = out.transposed();
  } else if (turn.b != 0 || turn.c != 0) {
    const QSize display = turn.mapSize(natural);
    const double scale = double(out.width()) / display.width();
    stored = QSize(std::max(1, int(std::lround(natural.width() * scale))),
                   std::max(1, int(std::lround(natural.height() * scale))));
  }
  QImage image = frameToImage(frame, stored);
  if (image.isNull() || turn.isIdentity()) return image;
  return image.transformed(turn.toQTransform(), Qt::SmoothTransformation);
}
