#include "Platform/Media/SeekingDecoder.h"

#include "Platform/Media/PictureBuffers.h"
#include "Platform/Media/PictureFilters.h"
#include "Platform/Media/PictureHeader.h"
#include "Platform/Media/SourceClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

namespace {

// A still whose picture lies more than this many pictures after its keyframe
// decodes with frame threads; nearer ones with slice threads. Frame threads
// hold back about one picture per thread before the first comes out, so
// they pay only over a longer run: on 1080p HEVC (bench/StillFrameBench)
// the two cross at about 20 pictures.
constexpr double kStillFrameThreadsAfter = 20.0;

// Slice threads of a still near its keyframe, unless the caller says. Stills
// run several at once on the worker pool (thumbnail strips), and on a busy
// machine more slice threads per still only added contention.
constexpr int kStillSliceThreads = 2;

int64_t saturatingSub(int64_t a, int64_t b) {
  if (b > 0 && a < std::numeric_limits<int64_t>::min() + b)
    return std::numeric_limits<int64_t>::min();
  return a - b;
}

int64_t saturatingDouble(int64_t a) {
  return a > std::numeric_limits<int64_t>::max() / 2 ? std::numeric_limits<int64_t>::max() : 2 * a;
}

enum class Read { Got, End, Stopped, Late };

}  // namespace

struct SeekingDecoder::State {
  FormatContext* fc = nullptr;
  int index = -1;
  AVStream* st = nullptr;
  const AVCodec* codec = nullptr;
  SeekingDecoderOptions options;

  PacketPtr packet;  // read, not yet taken by the decoder, when `holding`
  bool holding = false;
  FramePtr scratch;
  DecodedFrame pending;                 // the first picture after a seek, until next() takes it
  int64_t dropBefore = AV_NOPTS_VALUE;  // pictures earlier than the starting keyframe
  bool inputEnded = false;              // the decoder was told the stream ended
  bool outputEnded = false;
  bool moved = false;  // the demuxer has read or seeked since opening
  // Containers without presentation times (AVI) give decoding times only.
  // Pictures come out in presentation order and, one picture per packet,
  // take the decoding times in increasing order: the earliest time not yet
  // given goes to the next picture.
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> unclaimedDts;

  // Source second 0 in the stream's time base (SourceClock): the file's
  // earliest start, which may lie before this stream's own.
  int64_t clockStart = 0;

  // Where the stream's own packets start; seeks before it read from there.
  int64_t streamStart() const { return st->start_time != AV_NOPTS_VALUE ? st->start_time : 0; }

  double secondsOf(int64_t pts) const {
    if (pts == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
    return (double(pts) - double(clockStart)) * av_q2d(st->time_base);
  }

  bool shouldStop() { return fc->deadline().shouldStop(); }

  // Reads the next packet of the stream into `packet`.
  Read readPacket() {
    if (holding) return Read::Got;
    for (;;) {
      if (shouldStop()) return Read::Stopped;
      moved = true;
      const int r = av_read_frame(fc->get(), packet.get());
      if (r == AVERROR(EAGAIN)) continue;  // the deadline bounds the retries
      if (r < 0) return shouldStop() ? Read::Stopped : Read::End;
      if (packet->stream_index == index) {
        holding = true;
        return Read::Got;
      }
      av_packet_unref(packet.get());
    }
  }

  void dropPacket() {
    av_packet_unref(packet.get());
    holding = false;
  }

  // Reads on to the stream's next keyframe packet (left in `packet`).
  // Late once a packet is decoded after `notAfter`: packets come in decoding
  // order and a keyframe is never shown before it is decoded, so every
  // keyframe from there on is shown after `notAfter` too.
  Read readToKeyframe(int64_t notAfter) {
    for (;;) {
      const Read r = readPacket();
      if (r != Read::Got || (packet->flags & AV_PKT_FLAG_KEY)) return r;
      const bool late = packet->dts != AV_NOPTS_VALUE && packet->dts > notAfter;
      dropPacket();
      if (late) return Read::Late;
    }
  }

  // Puts the demuxer at or before `ts`. From the start of a file that has
  // not been read yet there is nothing to do (and image demuxers cannot
  // seek).
  bool position(int64_t ts, bool fromStart) {
    if (fromStart && !moved) return true;
    dropPacket();
    moved = true;
    AVFormatContext* ctx = fc->get();
    if (!fromStart) return av_seek_frame(ctx, index, ts, AVSEEK_FLAG_BACKWARD) >= 0;
    // A transport stream's seek lands on the packet whose decoding time is
    // nearest, which at the start time is past the first keyframe; a time
    // before the start reaches the first packet. AVI refuses such a time.
    const int64_t before = saturatingSub(ts, oneSecond());
    for (int64_t at : {before, ts})
      if (av_seek_frame(ctx, index, at, AVSEEK_FLAG_BACKWARD) >= 0) return true;
    return av_seek_frame(ctx, index, 0, AVSEEK_FLAG_BYTE) >= 0;
  }

  int64_t oneSecond() const {
    return std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, st->time_base));
  }

  // Pictures per second of the stream, for estimates; 25 when unknown.
  double frameRate() const {
    for (AVRational r : {st->avg_frame_rate, st->r_frame_rate})
      if (r.num > 0 && r.den > 0) return av_q2d(r);
    return 25.0;
  }

  struct Threading {
    int type = 0;   // FF_THREAD_* flags
    int count = 0;  // 0: FFmpeg's choice

    bool operator==(const Threading&) const = default;
  };

  Threading threadingFor(double picturesToDecode) const {
    const int frameOrSlice = FF_THREAD_FRAME | FF_THREAD_SLICE;  // FFmpeg prefers frame
    const int count = std::max(0, options.threadCount);
    switch (options.threads) {
      case DecodeThreads::Slice:
        return {FF_THREAD_SLICE, count};
      case DecodeThreads::Frame:
        return {frameOrSlice, count};
      case DecodeThreads::Automatic:
        break;
    }
    if (options.job == DecodeJob::Sequential || picturesToDecode > kStillFrameThreadsAfter)
      return {frameOrSlice, count};
    return {FF_THREAD_SLICE, count > 0 ? count : kStillSliceThreads};
  }

  // A flushed decoder threading as asked: the open one, or a new one when it
  // threads otherwise (threading is fixed once a decoder is open).
  bool prepareDecoder(Threading threading) {
    if (dec && decThreading == threading) {
      avcodec_flush_buffers(dec.get());
      return true;
    }
    dec.reset();
    CodecContextPtr fresh(avcodec_alloc_context3(codec));
    if (!fresh || avcodec_parameters_to_context(fresh.get(), st->codecpar) < 0) return false;
    fresh->pkt_timebase = st->time_base;
    fresh->thread_count = threading.count;
    fresh->thread_type = threading.type;
    fresh->max_pixels = PictureHeader::kMaxPixels;  // a frame larger than any picture we use
    pictureBuffers.install(fresh.get());
    if (options.draft) {
      fresh->flags2 |= AV_CODEC_FLAG2_FAST;
      fresh->skip_loop_filter = AVDISCARD_ALL;
      fresh->skip_frame = AVDISCARD_NONREF;
    }
    if (avcodec_open2(fresh.get(), codec, nullptr) < 0) return false;
    dec = std::move(fresh);
    decThreading = threading;
    return true;
  }

  // Declared before `dec`, so it outlives every decoder that uses it.
  PictureBuffers pictureBuffers;
  CodecContextPtr dec;
  Threading decThreading;  // what `dec` was opened with

  // Deinterlacing and tone mapping of the decoded pictures (PictureFilters).
  std::optional<PictureFilters> filters;

  void resetPipeline() {
    pending = {};
    if (filters) filters->reset();
    dropBefore = AV_NOPTS_VALUE;
    inputEnded = false;
    outputEnded = false;
    unclaimedDts = {};
  }

  // The next picture, through the picture filters where it needs them.
  MediaResult<DecodedFrame> next() {
    if (pending.frame) return std::move(pending);
    for (;;) {
      if (FramePtr ready = filters->take()) {
        const int64_t ts = ready->pts;
        return DecodedFrame{std::move(ready), ts, secondsOf(ts)};
      }
      auto got = decoded();
      if (!got) return got;
      DecodedFrame& d = got.value();
      if (!filters->takes(d.frame.get())) return got;
      if (d.frame)
        filters->put(std::move(d.frame), d.pts);
      else
        filters->finish();  // the end: what is held back comes out, then the end again
    }
  }

  // The next picture as the decoder gives it.
  MediaResult<DecodedFrame> decoded() {
    if (!dec && !prepareDecoder(threadingFor(0))) return fc->failure(MediaErrorKind::NoFrame);
    while (!outputEnded) {
      if (shouldStop()) return fc->failure(MediaErrorKind::NoFrame);
      if (!scratch) scratch.reset(av_frame_alloc());
      if (!scratch) return fc->failure(MediaErrorKind::NoFrame);
      const int got = avcodec_receive_frame(dec.get(), scratch.get());
      if (got == 0) {
        int64_t ts = scratch->best_effort_timestamp;
        if (scratch->pts == AV_NOPTS_VALUE && !unclaimedDts.empty()) {
          ts = unclaimedDts.top();
          unclaimedDts.pop();
        }
        if (dropBefore != AV_NOPTS_VALUE && ts != AV_NOPTS_VALUE && ts < dropBefore) {
          av_frame_unref(scratch.get());  // a leading picture of an open group
          continue;
        }
        DecodedFrame out;
        out.frame = std::move(scratch);
        out.pts = ts;
        out.seconds = secondsOf(ts);
        return out;
      }
      if (got == AVERROR_INVALIDDATA) continue;  // one damaged picture
      if (got != AVERROR(EAGAIN) || inputEnded) {
        outputEnded = true;  // the end, or a decoder that gave up: keep what came
        break;
      }
      const Read r = readPacket();
      if (r == Read::Stopped) return fc->failure(MediaErrorKind::NoFrame);
      if (r == Read::End) {
        avcodec_send_packet(dec.get(), nullptr);
        inputEnded = true;
        continue;
      }
      // Pictures without times take the packets' times in turn: then every
      // picture must come out.
      if (packet->pts == AV_NOPTS_VALUE && dec->skip_frame != AVDISCARD_DEFAULT)
        dec->skip_frame = AVDISCARD_DEFAULT;
      // EAGAIN right after the decoder asked for input would loop forever;
      // any refusal (damaged or unsupported data) skips the packet.
      if (avcodec_send_packet(dec.get(), packet.get()) == 0 && packet->pts == AV_NOPTS_VALUE &&
          packet->dts != AV_NOPTS_VALUE && packet->size > 0)
        unclaimedDts.push(packet->dts);
      dropPacket();
    }
    return DecodedFrame{};
  }
};

const AVCodec* pictureDecoder(const AVStream* st) {
  const AVCodecID id = st->codecpar->codec_id;
  if (id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9) {
    const AVDictionaryEntry* alpha = av_dict_get(st->metadata, "alpha_mode", nullptr, 0);
    if (alpha && alpha->value && std::strcmp(alpha->value, "1") == 0)
      if (const AVCodec* vpx =
              avcodec_find_decoder_by_name(id == AV_CODEC_ID_VP8 ? "libvpx" : "libvpx-vp9"))
        return vpx;
  }
  return avcodec_find_decoder(id);
}

SeekingDecoder::SeekingDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
SeekingDecoder::SeekingDecoder(SeekingDecoder&&) noexcept = default;
SeekingDecoder& SeekingDecoder::operator=(SeekingDecoder&&) noexcept = default;
SeekingDecoder::~SeekingDecoder() = default;

MediaResult<SeekingDecoder> SeekingDecoder::open(FormatContext& fc, int stream,
                                                 const SeekingDecoderOptions& options) {
  AVFormatContext* ctx = fc.get();
  if (stream < 0 || unsigned(stream) >= ctx->nb_streams) return fc.failure(MediaErrorKind::NoFrame);
  auto s = std::make_unique<State>();
  s->fc = &fc;
  s->index = stream;
  s->st = ctx->streams[stream];
  s->options = options;
  s->filters.emplace(s->st);
  s->clockStart = SourceClock::startIn(fc, stream);
  s->codec = pictureDecoder(s->st);
  s->packet.reset(av_packet_alloc());
  s->scratch.reset(av_frame_alloc());
  if (!s->codec || !s->packet || !s->scratch) return fc.failure(MediaErrorKind::NoFrame);
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (int(i) != stream) ctx->streams[i]->discard = AVDISCARD_ALL;
  return SeekingDecoder(std::move(s));
}

// Seeks go to the source's own times, never before its start.
int64_t SeekingDecoder::streamTime(double seconds) const {
  return SourceClock::timestampOf(*s_->fc, s_->index, std::max(0.0, seconds));
}

int64_t SeekingDecoder::streamTimeAtOrBefore(double seconds) const {
  return SourceClock::timestampOf(*s_->fc, s_->index, std::max(0.0, seconds),
                                  SourceClock::Rounding::down);
}

MediaResult<double> SeekingDecoder::seek(int64_t target) {
  State& s = *s_;
  const int64_t start = s.streamStart();
  int64_t step = s.oneSecond();
  int64_t seekTo = target;
  const auto backOff = [&] {
    seekTo = saturatingSub(std::min(seekTo, target), step);
    step = saturatingDouble(step);
  };
  for (;;) {
    if (s.shouldStop()) return s.fc->failure(MediaErrorKind::NoFrame);
    const bool fromStart = s.fc->isImage() || seekTo <= start;
    if (!s.position(fromStart ? start : seekTo, fromStart)) {
      if (fromStart) return s.fc->failure(MediaErrorKind::NoFrame);
      backOff();
      continue;
    }
    s.resetPipeline();

    int64_t keyTime = start;
    const Read r = s.fc->isImage() ? Read::Got
                   : fromStart     ? s.readToKeyframe(std::numeric_limits<int64_t>::max())
                                   : s.readToKeyframe(target);
    if (r == Read::Stopped) return s.fc->failure(MediaErrorKind::NoFrame);
    if (r == Read::Late) {
      backOff();
      continue;
    }
    if (r == Read::End) {
      if (!fromStart) {  // landed after the last keyframe
        backOff();
        continue;
      }
      // No packet is flagged as a keyframe: decode everything and take what
      // the decoder makes of it.
      if (!s.position(start, true)) return s.fc->failure(MediaErrorKind::NoFrame);
      s.resetPipeline();
    } else if (!s.fc->isImage()) {
      // AVI stores no presentation times; a keyframe's decoding time is
      // never after its presentation time, so it still proves "too late".
      keyTime = s.packet->pts != AV_NOPTS_VALUE ? s.packet->pts : s.packet->dts;
      if (!fromStart && keyTime != AV_NOPTS_VALUE && keyTime > target) {
        backOff();
        continue;
      }
      s.dropBefore = s.packet->pts;
    }

    const double ahead = keyTime == AV_NOPTS_VALUE
                             ? 0.0
                             : (double(target) - double(keyTime)) * av_q2d(s.st->time_base);
    if (!s.prepareDecoder(s.threadingFor(ahead * s.frameRate())))
      return s.fc->failure(MediaErrorKind::NoFrame);

    auto first = s.next();
    if (!first) return first.error();
    DecodedFrame& picture = first.value();
    const bool late = !picture.frame || (picture.pts != AV_NOPTS_VALUE && picture.pts > target);
    if (late && !fromStart) {
      backOff();
      continue;
    }
    if (!picture.frame) return s.fc->failure(MediaErrorKind::NoFrame);
    const double seconds = picture.seconds;
    s.pending = std::move(picture);
    return seconds;
  }
}

MediaResult<DecodedFrame> SeekingDecoder::next() { return s_->next(); }
