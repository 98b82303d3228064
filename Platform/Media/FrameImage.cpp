#include "Platform/Media/FrameImage.h"

#include "Platform/Media/SwsColour.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
// A reader that only measures small pictures: bilinear, the chroma taken at
// its own resolution, swscale's fast rounding.
constexpr int kQuickScaleFlags = SWS_BILINEAR;
// Pictures only compared with each other: a few source pixels read for each
// one written.
constexpr int kGlanceScaleFlags = SWS_FAST_BILINEAR;

// The size a turned picture is scaled to before the turn.
QSize storedSize(QSize natural, const AffineTransform& turn, QSize out) {
  if (turn.a == 0 && turn.d == 0) return out.transposed();
  if (turn.b != 0 || turn.c != 0) {
    const QSize display = turn.mapSize(natural);
    const double scale = double(out.width()) / display.width();
    return QSize(std::max(1, int(std::lround(natural.width() * scale))),
                 std::max(1, int(std::lround(natural.height() * scale))));
  }
  return out;
}

}  // namespace

FrameConverter::Scaler* FrameConverter::scaler(const AVFrame* frame, int sourceFormat, QSize size) {
  const auto source = AVPixelFormat(sourceFormat);
  const auto kept = std::find_if(scalers_.begin(), scalers_.end(), [&](const Scaler& s) {
    return s.srcW == frame->width && s.srcH == frame->height && s.srcFormat == sourceFormat &&
           s.dstW == size.width() && s.dstH == size.height();
  });
  if (kept != scalers_.end()) {
    std::rotate(scalers_.begin(), kept, kept + 1);
    return &scalers_.front();
  }
  Scaler made;  // a fresh scaler has the default colour
  const int flags = scaling_ == Scaling::glance  ? kGlanceScaleFlags
                    : scaling_ == Scaling::quick ? kQuickScaleFlags
                                                 : kScaleFlags;
  if (threads_ <= 1) {
    made.sws.reset(sws_getContext(frame->width, frame->height, source, size.width(), size.height(),
                                  AV_PIX_FMT_RGBA, flags, nullptr, nullptr, nullptr));
    if (!made.sws) return nullptr;
  } else {
    SwsContextPtr sws(sws_alloc_context());
    if (!sws) return nullptr;
    SwsContext* c = sws.get();
    av_opt_set_int(c, "srcw", frame->width, 0);
    av_opt_set_int(c, "srch", frame->height, 0);
    av_opt_set_int(c, "src_format", source, 0);
    av_opt_set_int(c, "dstw", size.width(), 0);
    av_opt_set_int(c, "dsth", size.height(), 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(c, "sws_flags", flags, 0);
    av_opt_set_int(c, "threads", threads_, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
    made.sws = std::move(sws);
  }
  made.srcW = frame->width;
  made.srcH = frame->height;
  made.srcFormat = sourceFormat;
  made.dstW = size.width();
  made.dstH = size.height();
  if (scalers_.size() >= kKeptScalers) scalers_.pop_back();
  scalers_.insert(scalers_.begin(), std::move(made));
  return &scalers_.front();
}

QImage FrameConverter::toImage(const AVFrame* frame, QSize size) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return {};
  if (size.isEmpty()) size = QSize(frame->width, frame->height);

  const AVPixelFormat source = swsWithoutJ(AVPixelFormat(frame->format));
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
  if (!desc) return {};
  Scaler* scaling = scaler(frame, source, size);
  if (!scaling || !scaling->sws) return {};
  SwsContext* sws = scaling->sws.get();
  const bool yuv =
      desc->nb_components >= 3 && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
  if (yuv) {
    const YuvColour colour = sourceColour(frame);
    if (colour.matrix != scaling->matrix || colour.fullRange != scaling->fullRange) {
      setYuvToRgb(sws, colour);
      scaling->matrix = colour.matrix;
      scaling->fullRange = colour.fullRange;
    }
  }

  // swscale wants aligned rows; the image adopts the buffer and frees it.
  const int stride = FFALIGN(size.width() * 4, 64);
  const size_t bytes = size_t(stride) * size_t(size.height());
  auto* pixels = static_cast<uchar*>(av_malloc(bytes));
  if (!pixels) return {};
  QImage image(
      pixels, size.width(), size.height(), stride, QImage::Format_RGBA8888,
      [](void* p) { av_free(p); }, pixels);
  if (threads_ <= 1) {
    uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
    const int dstStride[4] = {stride, 0, 0, 0};
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) !=
        size.height())
      return {};
    return image;
  }
  // The threaded form takes frames; the output frame writes into the image.
  FramePtr out(av_frame_alloc());
  if (!out) return {};
  out->buf[0] = av_buffer_create(
      pixels, bytes, [](void*, uint8_t*) {}, nullptr, 0);
  if (!out->buf[0]) return {};
  out->data[0] = pixels;
  out->linesize[0] = stride;
  out->width = size.width();
  out->height = size.height();
  out->format = AV_PIX_FMT_RGBA;
  if (sws_scale_frame(sws, out.get(), frame) < 0) return {};
  return image;
}

QImage FrameConverter::turned(const AVFrame* frame, QSize natural, const AffineTransform& turn,
                              QSize out) {
  QImage image = toImage(frame, storedSize(natural, turn, out));
  if (image.isNull() || turn.isIdentity()) return image;
  return image.transformed(turn.toQTransform(), Qt::SmoothTransformation);
}

QImage frameToImage(const AVFrame* frame, QSize size) {
  return FrameConverter().toImage(frame, size);
}

QImage turnedFrameImage(const AVFrame* frame, QSize natural, const AffineTransform& turn,
                        QSize out) {
  return FrameConverter().turned(frame, natural, turn, out);
}
