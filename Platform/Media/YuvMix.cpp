#include "Platform/Media/YuvMix.h"

#include "Platform/Media/SwsColour.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool isMixable(const AVFrame* f) {
  if (!f || f->hw_frames_ctx || f->width <= 0 || f->height <= 0) return false;
  switch (AVPixelFormat(f->format)) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
      return f->data[0] && f->data[1] && f->data[2];
    default:
      return false;
  }
}

// The red and blue weights of a swscale matrix's luma.
struct LumaWeights {
  double kr = 0.2126;
  double kb = 0.0722;
};
LumaWeights weightsOf(int matrix) {
  switch (matrix) {
    case SWS_CS_ITU601:
      return {0.299, 0.114};
    case SWS_CS_SMPTE240M:
      return {0.212, 0.087};
    case SWS_CS_FCC:
      return {0.30, 0.11};
    case SWS_CS_BT2020:
      return {0.2627, 0.0593};
    default:
      return {0.2126, 0.0722};
  }
}

struct PlaneSize {
  int width;
  int height;
};
PlaneSize planeSize(const AVFrame* f, int plane) {
  if (plane == 0) return {f->width, f->height};
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
  return {AV_CEIL_RSHIFT(f->width, d->log2_chroma_w), AV_CEIL_RSHIFT(f->height, d->log2_chroma_h)};
}

}  // namespace

std::optional<YuvPicture> YuvPicture::blackLike(const VideoFrame& like) {
  const AVFrame* source = like.frame.get();
  if (!isMixable(source)) return std::nullopt;
  AVFrame* f = av_frame_alloc();
  if (!f) return std::nullopt;
  f->format = source->format;
  f->width = source->width;
  f->height = source->height;
  if (av_frame_get_buffer(f, 0) < 0 || av_frame_copy_props(f, source) < 0) {
    av_frame_free(&f);
    return std::nullopt;
  }
  const bool full = sourceColour(source).fullRange;
  for (int plane = 0; plane < 3; ++plane) {
    const PlaneSize s = planeSize(f, plane);
    const int value = plane == 0 ? (full ? 0 : 16) : 128;
    for (int y = 0; y < s.height; ++y)
      std::memset(f->data[plane] + qsizetype(y) * f->linesize[plane], value, size_t(s.width));
  }
  return YuvPicture(f);
}

YuvPicture::YuvPicture(YuvPicture&& other) noexcept
    : frame_(std::exchange(other.frame_, nullptr)) {}

YuvPicture& YuvPicture::operator=(YuvPicture&& other) noexcept {
  if (this != &other) {
    av_frame_free(&frame_);
    frame_ = std::exchange(other.frame_, nullptr);
  }
  return *this;
}

YuvPicture::~YuvPicture() { av_frame_free(&frame_); }

bool YuvPicture::accepts(const VideoFrame& frame) const {
  const AVFrame* f = frame.frame.get();
  return frame_ && isMixable(f) && f->format == frame_->format && f->width == frame_->width &&
         f->height == frame_->height && sourceColour(f) == sourceColour(frame_);
}

void YuvPicture::mix(const VideoFrame& frame, double weight) {
  if (!accepts(frame) || !(weight > 0)) return;
  const AVFrame* src = frame.frame.get();
  const int w = int(std::lround(std::min(weight, 1.0) * 65536.0));
  for (int plane = 0; plane < 3; ++plane) {
    const PlaneSize s = planeSize(frame_, plane);
    if (w >= 65536) {
      av_image_copy_plane(frame_->data[plane], frame_->linesize[plane], src->data[plane],
                          src->linesize[plane], s.width, s.height);
      continue;
    }
    const uint32_t keep = uint32_t(65536 - w);
    const uint32_t take = uint32_t(w);
    for (int y = 0; y < s.height; ++y) {
      uint8_t* d = frame_->data[plane] + qsizetype(y) * frame_->linesize[plane];
      const uint8_t* a = src->data[plane] + qsizetype(y) * src->linesize[plane];
      for (int x = 0; x < s.width; ++x) d[x] = uint8_t((d[x] * keep + a[x] * take + 32768) >> 16);
    }
  }
}

void YuvPicture::drawOver(const QImage& picture, const QRect& drawn) {
  if (!frame_ || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const QRect r =
      drawn.intersected(picture.rect()).intersected(QRect(0, 0, frame_->width, frame_->height));
  if (r.isEmpty()) return;
  const YuvColour colour = sourceColour(frame_);
  const LumaWeights k = weightsOf(colour.matrix);
  const double kg = 1.0 - k.kr - k.kb;
  // Limited range: luma 16–235, chroma 16–240 about 128.
  const double yScale = colour.fullRange ? 1.0 : 219.0 / 255.0;
  const double yFloor = colour.fullRange ? 0.0 : 16.0;
  const double cScale = colour.fullRange ? 1.0 : 224.0 / 255.0;
  const double cbScale = cScale / (2.0 * (1.0 - k.kb));
  const double crScale = cScale / (2.0 * (1.0 - k.kr));
  const auto pixel = [&](int x, int y) {
    return reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
  };
  const auto luma = [&](QRgb p) { return k.kr * qRed(p) + kg * qGreen(p) + k.kb * qBlue(p); };
  const auto clamp8 = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };

  for (int y = r.top(); y <= r.bottom(); ++y) {
    uint8_t* row = frame_->data[0] + qsizetype(y) * frame_->linesize[0];
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = pixel(x, y);
      const int alpha = qAlpha(p);
      if (alpha == 0) continue;
      const double a = alpha / 255.0;
      row[x] = clamp8(row[x] * (1.0 - a) + yFloor * a + yScale * luma(p));
    }
  }

  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame_->format));
  const int sw = d->log2_chroma_w;
  const int sh = d->log2_chroma_h;
  const PlaneSize cs = planeSize(frame_, 1);
  const int cx0 = r.left() >> sw;
  const int cx1 = std::min(r.right() >> sw, cs.width - 1);
  const int cy0 = r.top() >> sh;
  const int cy1 = std::min(r.bottom() >> sh, cs.height - 1);
  const QRect within = picture.rect().intersected(QRect(0, 0, frame_->width, frame_->height));
  for (int cy = cy0; cy <= cy1; ++cy) {
    uint8_t* cb = frame_->data[1] + qsizetype(cy) * frame_->linesize[1];
    uint8_t* cr = frame_->data[2] + qsizetype(cy) * frame_->linesize[2];
    for (int cx = cx0; cx <= cx1; ++cx) {
      // The pixels this chroma sample spans, within the picture.
      const QRect block = QRect(cx << sw, cy << sh, 1 << sw, 1 << sh).intersected(within);
      if (block.isEmpty()) continue;
      double alphaSum = 0;
      double bSum = 0;
      double rSum = 0;
      for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x) {
          const QRgb p = pixel(x, y);
          if (qAlpha(p) == 0) continue;
          const double l = luma(p);
          alphaSum += qAlpha(p);
          bSum += qBlue(p) - l;
          rSum += qRed(p) - l;
        }
      if (alphaSum == 0) continue;
      const double n = double(block.width() * block.height());
      const double a = alphaSum / (255.0 * n);
      cb[cx] = clamp8(cb[cx] * (1.0 - a) + 128.0 * a + cbScale * bSum / n);
      cr[cx] = clamp8(cr[cx] * (1.0 - a) + 128.0 * a + crScale * rSum / n);
    }
  }
}

VideoFrame YuvPicture::take(std::optional<double> sourceSeconds) {
  return VideoFrame::adopt(std::exchange(frame_, nullptr), sourceSeconds);
}
