#include "Platform/Media/FrameDecode.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace {

// Keeps the best picture seen so far for a target presentation time.
// Pictures must arrive in presentation order.
class NearestFrame {
 public:
  explicit NearestFrame(int64_t target) : target_(target) {}

  // Takes `picture` (leaving it empty) when it may be the answer. True once a
  // picture after the target has been seen: nothing later can be nearer.
  bool offer(DecodedFrame& picture) {
    const int64_t ts = picture.pts;
    if (ts == AV_NOPTS_VALUE || ts <= target_) {
      best_ = std::move(picture.frame);
      bestTs_ = ts;
      return false;
    }
    // In double: timestamps come from the file and may be near the int64 limits.
    const bool laterIsNearer = double(ts) - double(target_) < double(target_) - double(bestTs_);
    if (!best_ || bestTs_ == AV_NOPTS_VALUE || laterIsNearer) best_ = std::move(picture.frame);
    return true;
  }

  FramePtr take() { return std::move(best_); }

 private:
  int64_t target_;
  FramePtr best_;
  int64_t bestTs_ = AV_NOPTS_VALUE;
};

}  // namespace

MediaResult<FramePtr> decodeNearest(FormatContext& fc, int index, double seconds,
                                    DecodeThreads threads, int threadCount) {
  SeekingDecoderOptions options;
  options.job = DecodeJob::Still;
  options.threads = threads;
  options.threadCount = threadCount;
  auto opened = SeekingDecoder::open(fc, index, options);
  if (!opened) return opened.error();
  return decodeNearest(fc, opened.value(), seconds);
}

MediaResult<FramePtr> decodeNearest(FormatContext& fc, SeekingDecoder& decoder, double seconds) {
  const int64_t target = decoder.streamTime(seconds);
  if (auto keyframe = decoder.seek(target); !keyframe) return keyframe.error();

  NearestFrame search(target);
  for (;;) {
    auto picture = decoder.next();
    if (!picture) return picture.error();
    if (!picture.value().frame || search.offer(picture.value())) break;
  }
  FramePtr best = search.take();
  if (!best) return fc.failure(MediaErrorKind::NoFrame);
  return best;
}

AffineTransform pictureTransform(const FormatContext& fc, int stream, const AVFrame* frame,
                                 QSize natural) {
  if (fc.hasDisplayMatrix(stream)) return fc.preferredTransform(stream);
  const AVFrameSideData* side =
      frame ? av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX) : nullptr;
  if (!side || side->size < 9 * sizeof(int32_t)) return {};
  return transformFromDisplayMatrix(reinterpret_cast<const int32_t*>(side->data), natural);
}

QSize pictureSize(const FormatContext& fc, int stream, const AVFrame* frame) {
  const QSize natural = fc.naturalSize(stream);
  if (!natural.isEmpty() || !frame) return natural;
  return QSize(std::max(0, frame->width), std::max(0, frame->height));
}
