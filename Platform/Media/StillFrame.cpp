#include "Platform/Media/StillFrame.h"

#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/FrameImage.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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
    if (!best_ || bestTs_ == AV_NOPTS_VALUE || ts - target_ < target_ - bestTs_) best_ = std::move(frame);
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
  const int64_t target =
      start + av_rescale_q(std::llround(clamped * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base);
  if (!fc.isImage() && target > start && av_seek_frame(ctx, index, target, AVSEEK_FLAG_BACKWARD) < 0)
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

}  // namespace

namespace StillFrame {

QSize fitSize(QSize display, QSize box) {
  if (display.isEmpty()) return {};
  if (box.width() <= 0 || box.height() <= 0) box = QSize(kMaxSide, kMaxSide);
  const double scale = std::min({1.0, double(box.width()) / display.width(),
                                 double(box.height()) / display.height()});
  return QSize(std::clamp(int(std::lround(display.width() * scale)), 1, box.width()),
               std::clamp(int(std::lround(display.height() * scale)), 1, box.height()));
}

MediaResult<QImage> frame(const QString& path, double seconds, QSize box, const Options& options) {
  auto opened = FormatContext::open(path, {options.timeout, options.cancel});
  if (!opened) return opened.error();
  FormatContext& fc = opened.value();
  const int index = fc.pictureStream();
  if (index < 0) return fc.failure(MediaErrorKind::NoFrame);

  auto decoded = decodeNearest(fc, index, seconds);
  if (!decoded) return decoded.error();
  const AVFrame* picture = decoded.value().get();

  QSize natural = fc.naturalSize(index);
  if (natural.isEmpty()) natural = QSize(picture->width, picture->height);
  const AffineTransform turn = options.appliesPreferredTransform ? fc.preferredTransform(index) : AffineTransform{};
  const QSize display = turn.mapSize(natural);
  const QSize out = fitSize(display, box);
  if (out.isEmpty()) return fc.failure(MediaErrorKind::NoFrame);

  // Scale first (fewer pixels to turn), then turn. Quarter turns and flips
  // map sizes exactly; any other angle scales the stored size alike.
  QSize stored = out;
  if (turn.a == 0 && turn.d == 0) {
    stored = out.transposed();
  } else if (turn.b != 0 || turn.c != 0) {
    const double scale = double(out.width()) / display.width();
    stored = QSize(std::max(1, int(std::lround(natural.width() * scale))),
                   std::max(1, int(std::lround(natural.height() * scale))));
  }
  QImage image = frameToImage(picture, stored);
  if (image.isNull()) return fc.failure(MediaErrorKind::NoFrame);
  if (!turn.isIdentity()) {
    image = image.transformed(QTransform(turn.a, turn.b, turn.c, turn.d, 0, 0), Qt::SmoothTransformation);
  }
  return image;
}

QCoro::Task<MediaResult<QImage>> frameAsync(QString path, double seconds, QSize box, Options options) {
  co_return co_await QtConcurrent::run(
      [path, seconds, box, options] { return frame(path, seconds, box, options); });
}

}  // namespace StillFrame
