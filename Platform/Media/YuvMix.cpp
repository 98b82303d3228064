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
  // Written black when first read: a frame copied whole over it first
  // (the bottom layer of most stacks) spares that pass.
  return YuvPicture(f);
}

void YuvPicture::fillBlack() {
  if (!black_ || !frame_) return;
  black_ = false;
  const bool full = sourceColour(frame_).fullRange;
  for (int plane = 0; plane < 3; ++plane) {
    const PlaneSize s = planeSize(frame_, plane);
    const int value = plane == 0 ? (full ? 0 : 16) : 128;
    for (int y = 0; y < s.height; ++y)
      std::memset(frame_->data[plane] + qsizetype(y) * frame_->linesize[plane], value,
                  size_t(s.width));
  }
}

YuvPicture::YuvPicture(YuvPicture&& other) noexcept
    : frame_(std::exchange(other.frame_, nullptr)), black_(std::exchange(other.black_, false)) {}

YuvPicture& YuvPicture::operator=(YuvPicture&& other) noexcept {
  if (this != &other) {
    av_frame_free(&frame_);
    frame_ = std::exchange(other.frame_, nullptr);
    black_ = std::exchange(other.black_, false);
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
  if (w >= 65536)
    black_ = false;  // every sample is replaced
  else
    fillBlack();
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
  fillBlack();
  const YuvColour colour = sourceColour(frame_);
  const LumaWeights k = weightsOf(colour.matrix);
  const double kg = 1.0 - k.kr - k.kb;
  // Limited range: luma 16–235, chroma 16–240 about 128.
  const double yScale = colour.fullRange ? 1.0 : 219.0 / 255.0;
  const double yFloor = colour.fullRange ? 0.0 : 16.0;
  const double cScale = colour.fullRange ? 1.0 : 224.0 / 255.0;
  const double cbScale = cScale / (2.0 * (1.0 - k.kb));
  const double crScale = cScale / (2.0 * (1.0 - k.kr));

  // Every sample is mixed in 16.16 fixed point: out = old × (1 − a) +
  // floor × a + the matrix's row of the premultiplied colour, rounded half
  // up once. The weights are the exact ones rounded to 1/65536, so a result
  // differs from the exact mix only where that lies within about 0.01 of a
  // half (never by more than one code value).
  constexpr int kOne = 1 << 16;
  constexpr int kHalf = 1 << 15;
  const auto fixed = [](double v) { return int(std::lround(v * kOne)); };
  const int yR = fixed(yScale * k.kr);
  const int yG = fixed(yScale * kg);
  const int yB = fixed(yScale * k.kb);
  // Cb ∝ B − Y', Cr ∝ R − Y', each row of the matrix in the picture's range.
  const int cbR = fixed(-cbScale * k.kr);
  const int cbG = fixed(-cbScale * kg);
  const int cbB = fixed(cbScale * (1.0 - k.kb));
  const int crR = fixed(crScale * (1.0 - k.kr));
  const int crG = fixed(-crScale * kg);
  const int crB = fixed(-crScale * k.kb);
  // Per covering: what is kept of the old sample, and the range's floor
  // it is drawn towards (with the rounding's half).
  int keep[256];
  int floorPart[256];
  for (int alpha = 0; alpha < 256; ++alpha) {
    keep[alpha] = kOne - fixed(alpha / 255.0);
    floorPart[alpha] = fixed(yFloor * alpha / 255.0) + kHalf;
  }
  const auto clamp8 = [](int v) { return uint8_t(std::clamp(v >> 16, 0, 255)); };

  for (int y = r.top(); y <= r.bottom(); ++y) {
    uint8_t* row = frame_->data[0] + qsizetype(y) * frame_->linesize[0];
    const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = line[x];
      const int alpha = qAlpha(p);
      if (alpha == 0) continue;
      row[x] = clamp8(row[x] * keep[alpha] + floorPart[alpha] + yR * qRed(p) + yG * qGreen(p) +
                      yB * qBlue(p));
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
  // The pixels a chroma sample spans are taken within the picture and the
  // frame (an odd edge spans fewer); their count is a power of two.
  const int width = std::min(picture.width(), frame_->width);
  const int height = std::min(picture.height(), frame_->height);
  for (int cy = cy0; cy <= cy1; ++cy) {
    uint8_t* cb = frame_->data[1] + qsizetype(cy) * frame_->linesize[1];
    uint8_t* cr = frame_->data[2] + qsizetype(cy) * frame_->linesize[2];
    const int top = cy << sh;
    const int rows = std::min(top + (1 << sh), height) - top;
    if (rows <= 0) continue;
    const QRgb* lines[2] = {reinterpret_cast<const QRgb*>(picture.constScanLine(top)),
                            reinterpret_cast<const QRgb*>(picture.constScanLine(top + rows - 1))};
    for (int cx = cx0; cx <= cx1; ++cx) {
      const int left = cx << sw;
      const int columns = std::min(left + (1 << sw), width) - left;
      if (columns <= 0) continue;
      int alphaSum = 0;
      int bSum = 0;
      int rSum = 0;
      for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
          const QRgb p = lines[j][left + i];
          if (qAlpha(p) == 0) continue;
          alphaSum += qAlpha(p);
          bSum += cbR * qRed(p) + cbG * qGreen(p) + cbB * qBlue(p);
          rSum += crR * qRed(p) + crG * qGreen(p) + crB * qBlue(p);
        }
      if (alphaSum == 0) continue;
      // The mean covering in 1/65536 (65793 ≈ 2^24 / 255) and the mean
      // colour, over the 1, 2 or 4 pixels spanned.
      const int shift = (columns == 2) + (rows == 2);
      const int a = (alphaSum * 65793 + (1 << (7 + shift))) >> (8 + shift);
      const int neutral = 128 * a + kHalf;
      cb[cx] = clamp8(cb[cx] * (kOne - a) + neutral + (bSum >> shift));
      cr[cx] = clamp8(cr[cx] * (kOne - a) + neutral + (rSum >> shift));
    }
  }
}

VideoFrame YuvPicture::take(std::optional<double> sourceSeconds) {
  fillBlack();
  return VideoFrame::adopt(std::exchange(frame_, nullptr), sourceSeconds);
}
