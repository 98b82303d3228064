#include "Platform/Media/FrameDecode.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace {

// Keeps the best frame seen so far for a target presentation time. Frames
// must arrive in presentation order.
class NearestFrame {
 public:
  explicit NearestFrame(int64_t target) : target_(target) {}

  // Takes `frame` (leaving it empty) when it may be the answer. True once a
  // frame after the target has been seen: nothing later can be nearer.
  bool offer(FramePtr& frame) {
    const int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE || ts <= target_) {
      best_ = std::move(frame);
      bestTs_ = ts;
      return false;
    }
    // In double: timestamps come from the file and may be near the int64 limits.
    const bool laterIsNearer = double(ts) - double(target_) < double(target_) - double(bestTs_);
    if (!best_ || bestTs_ == AV_NOPTS_VALUE || laterIsNearer) best_ = std::move(frame);
    return true;
  }

  FramePtr take() { return std::move(best_); }

 private:
  int64_t target_;
  FramePtr best_;
  int64_t bestTs_ = AV_NOPTS_VALUE;
};

enum class Drain { NeedInput, Done };

// Receives every frame the decoder has ready.
Drain drain(AVCodecContext* dec, FramePtr& scratch, NearestFrame& search) {
  for (;;) {
    if (!scratch) scratch.reset(av_frame_alloc());
    if (!scratch) return Drain::Done;
    const int r = avcodec_receive_frame(dec, scratch.get());
    if (r == AVERROR(EAGAIN)) return Drain::NeedInput;
    if (r < 0) return Drain::Done;  // end of stream or a dead decoder: keep what we have
    if (search.offer(scratch)) return Drain::Done;
    if (scratch) av_frame_unref(scratch.get());
  }
}

}  // namespace

MediaResult<FramePtr> decodeNearest(FormatContext& fc, int index, double seconds) {
  AVFormatContext* ctx = fc.get();
  AVStream* st = ctx->streams[index];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return fc.failure(MediaErrorKind::NoFrame);
  CodecContextPtr dec(avcodec_alloc_context3(codec));
  if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
    return fc.failure(MediaErrorKind::NoFrame);
  dec->pkt_timebase = st->time_base;
  dec->thread_count = 2;
  dec->thread_type = FF_THREAD_SLICE;  // frame threads would delay the first picture
  if (avcodec_open2(dec.get(), codec, nullptr) < 0) return fc.failure(MediaErrorKind::NoFrame);
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (int(i) != index) ctx->streams[i]->discard = AVDISCARD_ALL;

  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e7);
  // av_rescale_q gives INT64_MIN for a broken time base.
  const int64_t offset = std::max<int64_t>(
      0, av_rescale_q(std::llround(clamped * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base));
  const int64_t target = start > INT64_MAX - offset ? INT64_MAX : start + offset;
  if (!fc.isImage() && target > start &&
      av_seek_frame(ctx, index, target, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(ctx, index, start, AVSEEK_FLAG_BACKWARD);  // on failure read on from here

  NearestFrame search(target);
  PacketPtr packet(av_packet_alloc());
  FramePtr scratch(av_frame_alloc());
  if (!packet || !scratch) return fc.failure(MediaErrorKind::NoFrame);
  Drain state = Drain::NeedInput;
  bool flushed = false;
  while (state == Drain::NeedInput && !fc.deadline().shouldStop()) {
    if (flushed) break;  // the flushed decoder answered EAGAIN: nothing more will come
    const int r = av_read_frame(ctx, packet.get());
    if (r == AVERROR(EAGAIN)) continue;  // the deadline bounds the retries
    if (r < 0) {
      if (fc.deadline().shouldStop()) break;
      avcodec_send_packet(dec.get(), nullptr);
      flushed = true;
      state = drain(dec.get(), scratch, search);
      continue;
    }
    if (packet->stream_index == index) {
      int sent = avcodec_send_packet(dec.get(), packet.get());
      state = drain(dec.get(), scratch, search);
      if (sent == AVERROR(EAGAIN) && state == Drain::NeedInput) {
        avcodec_send_packet(dec.get(), packet.get());
        state = drain(dec.get(), scratch, search);
      }
    }
    av_packet_unref(packet.get());
  }
  if (fc.deadline().shouldStop()) return fc.failure(MediaErrorKind::NoFrame);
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
