#include "Platform/Media/PictureBuffers.h"

#include <climits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// FFmpeg's widest SIMD alignment, and the slack its own pools add per plane.
constexpr int kAlign = 64;
constexpr size_t kSlack = 16 + kAlign - 1;
// Picture sizes kept at once (a stream changing size again and again falls
// back to FFmpeg's own buffers past this).
constexpr size_t kMaxPools = 8;

}  // namespace

PictureBuffers::~PictureBuffers() {
  for (auto& [size, pool] : pools_) av_buffer_pool_uninit(&pool);
}

void PictureBuffers::install(AVCodecContext* codec) {
  if (!codec || !codec->codec || !(codec->codec->capabilities & AV_CODEC_CAP_DR1)) return;
  codec->opaque = this;
  codec->get_buffer2 = &PictureBuffers::getBuffer;
}

AVBufferPool* PictureBuffers::poolFor(size_t size) {
  for (auto& [s, pool] : pools_)
    if (s == size) return pool;
  if (pools_.size() >= kMaxPools) return nullptr;
  AVBufferPool* pool = av_buffer_pool_init(size, av_buffer_alloc);
  if (pool) pools_.emplace_back(size, pool);
  return pool;
}

int PictureBuffers::getBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  auto* self = static_cast<PictureBuffers*>(codec->opaque);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (!self || codec->codec_type != AVMEDIA_TYPE_VIDEO || codec->hw_frames_ctx || !desc ||
      (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) || frame->width <= 0 ||
      frame->height <= 0)
    return avcodec_default_get_buffer2(codec, frame, flags);

  // The layout FFmpeg's own pools give: the codec's aligned dimensions, and
  // line sizes that each meet the codec's alignment (widening until they do).
  int w = frame->width;
  int h = frame->height;
  int strideAlign[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(codec, &w, &h, strideAlign);
  int linesize[4] = {};
  for (int tries = 0;; ++tries) {
    if (tries > 16 || av_image_fill_linesizes(linesize, AVPixelFormat(frame->format), w) < 0)
      return avcodec_default_get_buffer2(codec, frame, flags);
    bool aligned = true;
    for (int i = 0; i < 4; ++i)
      if (strideAlign[i] > 0 && linesize[i] % strideAlign[i]) aligned = false;
    if (aligned) break;
    w += w & ~(w - 1);
  }
  ptrdiff_t lines[4];
  for (int i = 0; i < 4; ++i) lines[i] = linesize[i];
  size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, AVPixelFormat(frame->format), h, lines) < 0)
    return avcodec_default_get_buffer2(codec, frame, flags);

  std::lock_guard guard(self->mutex_);
  AVBufferPool* pools[4] = {};
  for (int i = 0; i < 4 && sizes[i]; ++i) {
    if (sizes[i] > size_t(INT_MAX) - kSlack) return AVERROR(EINVAL);
    pools[i] = self->poolFor(sizes[i] + kSlack);
    if (!pools[i]) return avcodec_default_get_buffer2(codec, frame, flags);
  }
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    frame->data[i] = nullptr;
    frame->linesize[i] = 0;
    frame->buf[i] = nullptr;
  }
  frame->extended_data = frame->data;
  for (int i = 0; i < 4 && pools[i]; ++i) {
    frame->buf[i] = av_buffer_pool_get(pools[i]);
    if (!frame->buf[i]) {
      for (int j = 0; j < i; ++j) av_buffer_unref(&frame->buf[j]);
      return AVERROR(ENOMEM);
    }
    frame->data[i] = frame->buf[i]->data;
    frame->linesize[i] = linesize[i];
  }
  return 0;
}
