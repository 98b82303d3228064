#include "Platform/Media/SampleDecoder.h"

#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/SeekingDecoder.h"
#include "Platform/Media/StillFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

struct SampleDecoder::LaneState {
  // The decoder points into the context: the context is never moved.
  std::unique_ptr<FormatContext> fc;
  std::optional<SeekingDecoder> decoder;
  bool positioned = false;
};

SampleDecoder::SampleDecoder(QString path, int stream, Options options)
    : path_(std::move(path)), stream_(stream), options_(options) {}

SampleDecoder::SampleDecoder(QString path, const AssetTrack& track, Options options)
    : path_(std::move(path)),
      stream_(track.streamIndex),
      options_(options),
      onePicture_(track.onePicture) {}

SampleDecoder::~SampleDecoder() = default;

SampleDecoder::LaneState* SampleDecoder::lane(Lane l) {
  auto& slot = lanes_[int(l)];
  if (slot) return slot.get();
  auto opened = FormatContext::open(path_, {options_.readBudget, {}});
  if (!opened) {
    if (opened.error().kind == MediaErrorKind::TimedOut) timedOut_ = true;
    return nullptr;
  }
  auto state = std::make_unique<LaneState>();
  state->fc = std::make_unique<FormatContext>(opened.take());
  const int threads = options_.threads > 0
                          ? options_.threads
                          : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
  auto dec = SeekingDecoder::open(*state->fc, stream_,
                                  {DecodeJob::Sequential, DecodeThreads::Automatic, threads});
  if (!dec) return nullptr;
  state->decoder.emplace(dec.take());
  slot = std::move(state);
  return slot.get();
}

std::optional<double> SampleDecoder::seek(Lane l, double seconds) {
  if (onePicture_) {
    if (picture_.isNull()) {
      StillFrame::Options read;
      read.timeout = options_.readBudget;
      auto picture = StillFrame::frame(path_, 0, QSize(), read);
      if (!picture) {
        if (picture.error().kind == MediaErrorKind::TimedOut) timedOut_ = true;
        return std::nullopt;
      }
      picture_ = VideoFrame::fromImage(picture.take(), 0.0);
    }
    pictureLane_[int(l)] = 1;
    return 0.0;
  }
  LaneState* s = lane(l);
  if (!s) return std::nullopt;
  s->positioned = false;
  s->fc->deadline().restart(options_.readBudget);
  auto key = s->decoder->seek(s->decoder->streamTimeAtOrBefore(std::max(0.0, seconds)));
  if (!key) {
    if (key.error().kind == MediaErrorKind::TimedOut) timedOut_ = true;
    lanes_[int(l)].reset();
    return std::nullopt;
  }
  s->positioned = true;
  const double at = key.value();
  return std::isfinite(at) ? std::max(0.0, at) : 0.0;
}

SampleDecoder::Result SampleDecoder::next(Lane l) {
  if (onePicture_) {
    int& at = pictureLane_[int(l)];
    if (at == 0) return {};
    if (at == 2) return {Status::end, {}};
    at = 2;
    Result r;
    r.status = Status::picture;
    r.picture.seconds = 0;
    r.picture.duration = std::numeric_limits<double>::infinity();
    r.picture.frame = picture_;
    return r;
  }
  LaneState* s = lanes_[int(l)].get();
  if (!s || !s->positioned) return {};
  s->fc->deadline().restart(options_.readBudget);
  auto got = s->decoder->next();
  if (!got) {
    if (got.error().kind == MediaErrorKind::TimedOut) timedOut_ = true;
    lanes_[int(l)].reset();
    return {};
  }
  DecodedFrame& d = got.value();
  if (!d.frame) return {Status::end, {}};
  Result r;
  r.status = Status::picture;
  const AVStream* st = s->fc->get()->streams[stream_];
  r.picture.seconds = std::isfinite(d.seconds) ? d.seconds : 0.0;
  const int64_t dur = d.frame->pkt_duration;
  r.picture.duration = dur > 0 ? double(dur) * av_q2d(st->time_base) : 0.0;
  s->fc->applySampleAspect(stream_, d.frame.get());
  r.picture.frame = VideoFrame::adopt(d.frame.release(), r.picture.seconds);
  return r;
}

void SampleDecoder::invalidate() {
  picture_ = {};
  pictureLane_[0] = pictureLane_[1] = 0;
  lanes_[0].reset();
  lanes_[1].reset();
}

qint64 SampleDecoder::byteSize(const VideoFrame& frame) {
  qint64 bytes = 0;
  if (const AVFrame* f = frame.frame.get()) {
    const int size = av_image_get_buffer_size(AVPixelFormat(f->format), f->width, f->height, 1);
    bytes = size > 0 ? size : 0;
    if (bytes <= 0) bytes = qint64(f->width) * f->height * 3 / 2;
  } else if (!frame.image.isNull()) {
    bytes = frame.image.sizeInBytes();
  }
  return bytes;
}
