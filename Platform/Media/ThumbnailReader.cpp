#include "Platform/Media/ThumbnailReader.h"

#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/FrameImage.h"
#include "Platform/Media/SeekingDecoder.h"
#include "Platform/Media/StillFrame.h"

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Without an index, decoding forward is preferred over a seek for gaps up
// to this long.
constexpr double kForwardWithoutIndex = 3.0;

}  // namespace

struct ThumbnailReader::State {
  Options options;
  std::optional<FormatContext> fc;
  int stream = -1;
  std::optional<SeekingDecoder> decoder;
  bool positioned = false;          // a seek placed the decoder; pos* tell where it stands
  bool ended = false;               // the stream gave its last picture
  int64_t posPts = AV_NOPTS_VALUE;  // the latest picture decoded
  double posSeconds = std::nan("");
  DecodedFrame kept;  // the latest picture handed out or passed over, for the next window
  double keptSeconds = std::nan("");
  double deliveredSeconds = std::nan("");  // of the picture frame() returned last

  // Whether a keyframe lies after the latest picture and at or before
  // `seconds`, or `seconds` lies behind it: then a seek is needed (or
  // cheaper than decoding forward).
  bool seekBefore(double seconds) {
    if (!positioned || std::isnan(posSeconds)) return true;
    if (seconds <= posSeconds) return true;
    AVStream* st = fc->get()->streams[stream];
    const int64_t target = decoder->streamTime(seconds);
    const int entry = av_index_search_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
    if (entry < 0) return seconds - posSeconds > kForwardWithoutIndex;
    const AVIndexEntry* keyframe = avformat_index_get_entry(st, entry);
    if (!keyframe || posPts == AV_NOPTS_VALUE) return true;
    return keyframe->timestamp > posPts;
  }

  MediaResult<QImage> image(const AVFrame* picture, QSize box) const {
    const QSize natural = pictureSize(*fc, stream, picture);
    if (natural.isEmpty()) return fc->failure(MediaErrorKind::NoFrame);
    const AffineTransform turn = pictureTransform(*fc, stream, picture, natural);
    const QSize display = turn.mapSize(natural);
    const QSize out = StillFrame::fitSize(display, box);
    if (out.isEmpty()) return fc->failure(MediaErrorKind::NoFrame);
    QImage image = turnedFrameImage(picture, natural, turn, out);
    if (image.isNull()) return fc->failure(MediaErrorKind::NoFrame);
    return image;
  }
};

ThumbnailReader::ThumbnailReader(std::unique_ptr<State> state) : s_(std::move(state)) {}
ThumbnailReader::ThumbnailReader(ThumbnailReader&&) noexcept = default;
ThumbnailReader& ThumbnailReader::operator=(ThumbnailReader&&) noexcept = default;
ThumbnailReader::~ThumbnailReader() = default;

MediaResult<ThumbnailReader> ThumbnailReader::open(const QString& path) {
  return open(path, Options{});
}

MediaResult<ThumbnailReader> ThumbnailReader::open(const QString& path, const Options& options) {
  auto opened = FormatContext::open(path, {options.budget, options.cancel});
  if (!opened) return opened.error();
  auto s = std::make_unique<State>();
  s->options = options;
  s->fc.emplace(opened.take());
  s->stream = s->fc->videoStream();
  if (s->stream < 0) return s->fc->failure(MediaErrorKind::NoFrame);
  AVFormatContext* ctx = s->fc->get();
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    ctx->streams[i]->discard = int(i) == s->stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  SeekingDecoderOptions decoding;
  decoding.job = DecodeJob::Sequential;
  decoding.draft = true;
  auto decoder = SeekingDecoder::open(*s->fc, s->stream, decoding);
  if (!decoder) return decoder.error();
  s->decoder.emplace(decoder.take());
  return ThumbnailReader(std::move(s));
}

double ThumbnailReader::lastSeconds() const { return s_->deliveredSeconds; }

MediaResult<QImage> ThumbnailReader::frame(double seconds, double tolerance, QSize box) {
  State& s = *s_;
  if (!std::isfinite(seconds)) seconds = 0;
  seconds = std::max(seconds, 0.0);
  tolerance = std::isfinite(tolerance) ? std::max(tolerance, 0.0) : 0.0;
  const double from = seconds - tolerance;
  s.fc->deadline().restart(s.options.budget);

  // The picture in hand already answers.
  if (s.kept.frame && !std::isnan(s.keptSeconds) && s.keptSeconds >= from &&
      s.keptSeconds <= seconds + tolerance) {
    s.deliveredSeconds = s.keptSeconds;
    return s.image(s.kept.frame.get(), box);
  }

  if (!(s.ended && s.kept.frame && from > s.keptSeconds) && s.seekBefore(from)) {
    auto keyframe = s.decoder->seek(s.decoder->streamTime(seconds));
    if (!keyframe) return keyframe.error();
    s.positioned = true;
    s.ended = false;
    s.posPts = AV_NOPTS_VALUE;
    s.posSeconds = std::nan("");
    s.kept = {};
    s.keptSeconds = std::nan("");
  }
  // The latest picture earlier than `from`.
  DecodedFrame before = std::move(s.kept);
  double beforeSeconds = s.keptSeconds;
  s.keptSeconds = std::nan("");
  while (!s.ended) {
    auto next = s.decoder->next();
    if (!next) return next.error();
    DecodedFrame& picture = next.value();
    if (!picture.frame) {
      s.ended = true;
      break;
    }
    const double at = picture.seconds;
    s.posPts = picture.pts;
    s.posSeconds = at;
    if (std::isnan(at) || at >= from) {
      // Past the window: the picture before may be nearer the time.
      const bool earlierIsNearer = before.frame && !std::isnan(at) && !std::isnan(beforeSeconds) &&
                                   at > seconds + tolerance &&
                                   seconds - beforeSeconds <= at - seconds;
      s.kept = std::move(picture);
      s.keptSeconds = at;
      s.deliveredSeconds = earlierIsNearer ? beforeSeconds : at;
      return s.image((earlierIsNearer ? before : s.kept).frame.get(), box);
    }
    before = std::move(picture);
    beforeSeconds = at;
  }
  // The stream ended before the window: its last picture.
  if (!before.frame) return s.fc->failure(MediaErrorKind::NoFrame);
  s.kept = std::move(before);
  s.keptSeconds = beforeSeconds;
  s.deliveredSeconds = beforeSeconds;
  return s.image(s.kept.frame.get(), box);
}
