#include "Platform/Media/ThumbnailReader.h"

#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/FrameImage.h"
#include "Platform/Media/SeekingDecoder.h"
#include "Platform/Media/SourceClock.h"
#include "Platform/Media/StillFrame.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
}

namespace {

// Without an index, decoding forward is preferred over a seek for gaps up
// to this long.
constexpr double kForwardWithoutIndex = 3.0;

// Exact mode keeps the latest pictures decoded, up to this many and this
// many bytes (at least two: the picture before a time and the one after).
constexpr size_t kKeptPictures = 8;
constexpr size_t kKeptBytes = size_t(48) << 20;

// swscale threads converting an exact picture (1080p: 29 ms on one, 17 ms on
// two; more gained nothing, bench/StillFrameBench Convert/N).
constexpr int kExactConvertThreads = 2;

// Decoder threads of an exact reader. Frame threads hold a picture each
// (12 MB at 4K) and exact readers stay open, so the count is capped rather
// than one per core (FFmpeg's own count, cores + 1, on smaller machines);
// decoding forward, four keep well ahead of the stills asked (twelve a
// second).
constexpr int kExactDecodeThreads = 4;

// Thumbnails: the pictures a reader's frame threads hold at once, at most
// this many bytes. Each frame thread holds a picture of the source's full
// size however small the thumbnail asked, so FFmpeg's own count (cores + 1,
// up to 16) made a 4K file's reader hold some 400 MB while a 1080p file's
// held a quarter of that: the count is cut by the picture's size, leaving
// 1080p at one thread per core on most machines and 4K at five.
constexpr double kThumbnailPictureBytes = 64.0 * 1024 * 1024;

// Frame threads for a thumbnail reader of `stream`: FFmpeg's count, fewer
// when its pictures would pass kThumbnailPictureBytes; at least one.
int thumbnailDecodeThreads(const AVStream* stream) {
  const int automatic = std::min(av_cpu_count() + 1, 16);
  const AVCodecParameters* p = stream->codecpar;
  if (p->width <= 0 || p->height <= 0) return automatic;
  // A decoded picture: the luma plane and, at the least (4:2:0), half as
  // much again of chroma; the codec's padding comes on top.
  const double picture = double(p->width) * double(p->height) * 1.5;
  return std::clamp(int(kThumbnailPictureBytes / picture), 1, automatic);
}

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
  int seeks = 0;
  mutable FrameConverter converter;  // a cache: image() stays const

  // Exact mode: the latest pictures decoded since the last seek, in
  // presentation order, without gaps; `ended` tells whether the last is the
  // stream's last. After a picture without a time every request seeks and
  // searches as a fresh read does (the ordering of such pictures is unknown).
  std::deque<DecodedFrame> recent;
  size_t keptLimit = 2;
  bool untimed = false;
  // Options::everyPicture: its converter, and whether the next picture
  // given follows the last one.
  FrameConverter glancing{1, FrameConverter::Scaling::glance};
  bool passingFollows = false;

  // Whether a keyframe lies after the picture at `fromPts` and at or before
  // `target` (both stream time), so that a seek is cheaper than decoding on.
  bool keyframeBetween(int64_t fromPts, int64_t target) const {
    AVStream* st = fc->get()->streams[stream];
    const int entry = av_index_search_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
    if (entry < 0)
      return (double(target) - double(fromPts)) * av_q2d(st->time_base) > kForwardWithoutIndex;
    const AVIndexEntry* keyframe = avformat_index_get_entry(st, entry);
    return !keyframe || keyframe->timestamp > fromPts;
  }

  // Thumbnails: whether to seek for the window [from, seconds + tolerance]:
  // when it starts behind the latest picture, or a keyframe lies after that
  // picture and at or before `seconds`. A seek lands on that keyframe, which
  // either is in the window or comes before it, so the pictures up to it
  // need not be decoded: reading every half second through groups of a few
  // seconds, the picture for a time at a keyframe is the keyframe itself,
  // not the end of the previous group decoded up to the window.
  bool seekBefore(double from, double seconds) {
    if (!positioned || std::isnan(posSeconds)) return true;
    if (from <= posSeconds) return true;
    AVStream* st = fc->get()->streams[stream];
    const int64_t target = decoder->streamTime(seconds);
    const int entry = av_index_search_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
    if (entry < 0) return from - posSeconds > kForwardWithoutIndex;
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
    QImage image = converter.turned(picture, natural, turn, out);
    if (image.isNull()) return fc->failure(MediaErrorKind::NoFrame);
    return image;
  }

  // ---- exact mode

  // The picture a fresh read gives for `target` among the kept ones: the
  // nearer of the last kept picture at or before it and the first after it
  // (a tie: the earlier; ExactPick::Shown: always the one before), or the
  // last picture of an ended stream; null when the kept pictures cannot
  // tell (the picture before is not among them).
  const DecodedFrame* keptAnswer(int64_t target) const {
    if (untimed || recent.empty()) return nullptr;
    const auto after = std::find_if(recent.begin(), recent.end(),
                                    [&](const DecodedFrame& f) { return f.pts > target; });
    if (after == recent.end()) return ended ? &recent.back() : nullptr;
    if (after == recent.begin()) return nullptr;
    const DecodedFrame& before = *std::prev(after);
    if (options.pick == ExactPick::Shown) return &before;
    // In double: timestamps come from the file and may be near the int64 limits.
    const bool laterIsNearer =
        double(after->pts) - double(target) < double(target) - double(before.pts);
    return laterIsNearer ? &*after : &before;
  }

  bool decodesOnTo(int64_t target) const {
    if (untimed || recent.empty() || ended) return false;
    const int64_t last = recent.back().pts;
    if (last > target) return false;
    if (options.decodeOnThrough > 0 && !std::isnan(recent.back().seconds)) {
      AVStream* st = fc->get()->streams[stream];
      const double gap = (double(target) - double(last)) * av_q2d(st->time_base);
      if (gap <= options.decodeOnThrough) return true;
    }
    return !keyframeBetween(last, target);
  }

  // Gives `picture` to Options::everyPicture.
  void pass(const DecodedFrame& picture) {
    if (!options.everyPicture) return;
    if (picture.pts == AV_NOPTS_VALUE || std::isnan(picture.seconds)) {
      passingFollows = false;
      return;
    }
    const AVFrame* f = picture.frame.get();
    const QSize natural = pictureSize(*fc, stream, f);
    if (natural.isEmpty()) {
      passingFollows = false;
      return;
    }
    const AffineTransform turn = pictureTransform(*fc, stream, f, natural);
    const QSize out = StillFrame::fitSize(turn.mapSize(natural), options.everyPictureBox);
    QImage image = out.isEmpty() ? QImage() : glancing.turned(f, natural, turn, out);
    if (image.isNull()) {
      passingFollows = false;
      return;
    }
    options.everyPicture({picture.seconds, std::move(image), passingFollows});
    passingFollows = true;
  }

  void keep(DecodedFrame picture) {
    if (picture.pts == AV_NOPTS_VALUE) untimed = true;
    pass(picture);
    if (recent.empty()) {
      const AVFrame* f = picture.frame.get();
      const int bytes = av_image_get_buffer_size(AVPixelFormat(f->format), f->width, f->height, 1);
      keptLimit = std::clamp(bytes > 0 ? kKeptBytes / size_t(bytes) : kKeptPictures, size_t(2),
                             kKeptPictures);
    }
    recent.push_back(std::move(picture));
    while (recent.size() > keptLimit) recent.pop_front();
  }

  MediaResult<QImage> deliver(const DecodedFrame& picture, QSize box) {
    auto out = image(picture.frame.get(), box);
    if (out) deliveredSeconds = picture.seconds;
    return out;
  }

  // Decodes on until a picture after `target` (or the end) is kept.
  MediaResult<bool> decodeOn(int64_t target) {
    while (!ended && !untimed && !(recent.size() && recent.back().pts > target)) {
      auto next = decoder->next();
      if (!next) return next.error();
      if (!next.value().frame) {
        ended = true;
        break;
      }
      keep(std::move(next.value()));
    }
    return true;
  }

  MediaResult<QImage> exactFrame(double seconds, QSize box) {
    const int64_t target = decoder->streamTime(seconds);
    if (const DecodedFrame* kept = keptAnswer(target)) return deliver(*kept, box);
    if (decodesOnTo(target)) {
      if (auto on = decodeOn(target); !on) return on.error();
      if (const DecodedFrame* kept = keptAnswer(target)) return deliver(*kept, box);
    }
    // A seek, then the search a fresh read makes.
    recent.clear();
    ended = false;
    ++seeks;
    passingFollows = false;
    if (untimed) {
      auto picture = decodeNearest(*fc, *decoder, seconds);
      if (!picture) return picture.error();
      auto out = image(picture.value().get(), box);
      if (out) deliveredSeconds = std::nan("");
      return out;
    }
    if (auto keyframe = decoder->seek(target); !keyframe) return keyframe.error();
    auto first = decoder->next();
    if (!first) return first.error();
    if (!first.value().frame) return fc->failure(MediaErrorKind::NoFrame);
    keep(std::move(first.value()));
    // Before the first picture of the stream: that picture.
    if (!untimed && recent.front().pts > target) return deliver(recent.front(), box);
    if (auto on = decodeOn(target); !on) return on.error();
    if (const DecodedFrame* kept = keptAnswer(target)) return deliver(*kept, box);
    // A picture without a time came: search as a fresh read does.
    return exactFrame(seconds, box);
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
  // Exact pictures are converted at full size, in bands on two threads.
  if (options.exact) s->converter = FrameConverter(kExactConvertThreads, options.quickScale);
  s->fc.emplace(opened.take());
  // Exact pictures come from the stream a still read decodes (an image
  // file's too).
  s->stream = options.exact ? s->fc->pictureStream() : s->fc->videoStream();
  if (s->stream < 0) return s->fc->failure(MediaErrorKind::NoFrame);
  AVFormatContext* ctx = s->fc->get();
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    ctx->streams[i]->discard = int(i) == s->stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  SeekingDecoderOptions decoding;
  decoding.job = DecodeJob::Sequential;
  decoding.draft = !options.exact;
  decoding.threadCount = options.exact ? std::min(kExactDecodeThreads, av_cpu_count() + 1)
                                       : thumbnailDecodeThreads(ctx->streams[s->stream]);
  auto decoder = SeekingDecoder::open(*s->fc, s->stream, decoding);
  if (!decoder) return decoder.error();
  s->decoder.emplace(decoder.take());
  return ThumbnailReader(std::move(s));
}

double ThumbnailReader::lastSeconds() const { return s_->deliveredSeconds; }

int ThumbnailReader::seekCount() const { return s_->seeks; }

ThumbnailReader::Reach ThumbnailReader::reach() const {
  const State& s = *s_;
  if (!s.options.exact || s.untimed || s.recent.empty()) return {};
  const double from = s.recent.front().seconds;
  const double lastSeconds = s.recent.back().seconds;
  if (s.ended) return {from, std::numeric_limits<double>::infinity(), lastSeconds};
  // Up to the next keyframe after the latest picture (a seek from there on).
  AVStream* st = s.fc->get()->streams[s.stream];
  const int64_t last = s.recent.back().pts;
  const int count = avformat_index_get_entries_count(st);
  int entry = av_index_search_timestamp(st, last, AVSEEK_FLAG_BACKWARD);
  double to = s.recent.back().seconds + kForwardWithoutIndex;
  if (count > 0) {
    to = std::numeric_limits<double>::infinity();
    for (entry = std::max(entry, 0); entry < count; ++entry) {
      const AVIndexEntry* e = avformat_index_get_entry(st, entry);
      if (e && e->timestamp > last && (e->flags & AVINDEX_KEYFRAME)) {
        to = SourceClock::secondsOf(*s.fc, s.stream, e->timestamp);
        break;
      }
    }
  }
  return {from, std::max(from, to), lastSeconds};
}

MediaResult<QImage> ThumbnailReader::frame(double seconds, double tolerance, QSize box) {
  State& s = *s_;
  if (s.options.exact) {
    s.fc->deadline().restart(s.options.budget);
    return s.exactFrame(seconds, box);
  }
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

  if (!(s.ended && s.kept.frame && from > s.keptSeconds) && s.seekBefore(from, seconds)) {
    auto keyframe = s.decoder->seek(s.decoder->streamTime(seconds));
    if (!keyframe) return keyframe.error();
    ++s.seeks;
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
