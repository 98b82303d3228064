#include "Platform/Media/FrameImage.h"

#include "Platform/Media/FfmpegOwners.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The full-range "J" formats are the plain ones with the range flag set;
// naming them directly makes swscale warn about deprecated formats.
AVPixelFormat withoutJ(AVPixelFormat f, bool* fullRange) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      *fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      *fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      *fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      *fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      *fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return f;
  }
}

int swsMatrix(const AVFrame* frame) {
  switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

}  // namespace

QImage frameToImage(const AVFrame* frame, QSize size) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return {};
  if (size.isEmpty()) size = QSize(frame->width, frame->height);

  bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat source = withoutJ(AVPixelFormat(frame->format), &fullRange);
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
