#include "Platform/Media/MediaAsset.h"

#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/HeifStill.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The stream's own length; else (Matroska and WebM store none per stream)
// the container's, less where the stream starts after the container's
// start. Invalid when neither states one.
MediaTime streamSpan(const AVFormatContext* ctx, const AVStream* st) {
  const bool baseValid = st->time_base.den > 0 && st->time_base.num > 0;
  if (baseValid && st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    // Seconds on the stream's own base, kept exact when the base fits.
    if (st->time_base.num == 1 && st->time_base.den <= INT32_MAX)
      return MediaTime::make(st->duration, int32_t(st->time_base.den));
    return MediaTime::fromSeconds(double(st->duration) * av_q2d(st->time_base), 90000);
  }
  if (ctx->duration == AV_NOPTS_VALUE || ctx->duration <= 0) return MediaTime::invalidTime();
  int64_t span = ctx->duration;  // AV_TIME_BASE
  if (baseValid && st->start_time != AV_NOPTS_VALUE && ctx->start_time != AV_NOPTS_VALUE) {
    const int64_t late =
        av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q) - ctx->start_time;
    if (late > 0 && late < span) span -= late;
  }
  return MediaTime::make(span, AV_TIME_BASE);
}

QString fourCC(uint32_t tag) {
  if (tag == 0) return {};
  QString s;
  for (int i = 0; i < 4; ++i) {
    const char c = char((tag >> (8 * i)) & 0xff);
    s += (c >= 32 && c < 127) ? QChar(c) : QChar('?');
  }
  return s;
}

AssetTrack describeTrack(const FormatContext& fc, int index, MediaType type) {
  const AVStream* st = fc.get()->streams[index];
  const AVCodecParameters* par = st->codecpar;
  AssetTrack t;
  t.type = type;
  t.streamIndex = index;
  t.codecName = QString::fromLatin1(avcodec_get_name(par->codec_id));
  t.fourCC = fourCC(par->codec_tag);
  t.bitRate = par->bit_rate > 0 ? qint64(par->bit_rate) : 0;
  if (type == MediaType::video) {
    t.naturalSize = fc.naturalSize(index);
    t.preferredTransform = fc.preferredTransform(index);
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
      t.nominalFrameRate = av_q2d(st->avg_frame_rate);
    const AVRational r = st->r_frame_rate;
    if (r.num > 0 && r.den > 0 && r.num <= INT32_MAX)
      t.minFrameDuration = MediaTime::make(r.den, r.num);
  } else {
    t.channels = par->ch_layout.nb_channels;
    t.sampleRate = par->sample_rate;
  }
  const MediaTime span = streamSpan(fc.get(), st);
  t.timeRange = {MediaTime::zero(), span};
  return t;
}

// The one picture of a still image, as a track of no length.
AssetTrack stillPicture(const MediaInfo& info) {
  AssetTrack picture;
  picture.type = MediaType::video;
  picture.onePicture = true;
  picture.naturalSize = info.size;  // upright: the reader turns the picture
  picture.timeRange = {MediaTime::zero(), MediaTime::indefiniteTime()};
  return picture;
}

// A HEIC/HEIF still: no tracks, its one picture read through libheif.
MediaResult<AssetProperties> heifStill(const QString& path) {
  auto info = HeifStill::probe(path);
  if (!info) return info.error();
  AssetProperties props;
  props.info = info.take();
  props.duration = MediaTime::indefiniteTime();
  props.picture = stillPicture(props.info);
  return props;
}

}  // namespace

Media::MediaAsset::MediaAsset(QUrl url, std::chrono::milliseconds loadBudget)
    : url_(std::move(url)), budget_(loadBudget) {}

const MediaResult<AssetProperties>& Media::MediaAsset::load() const {
  std::call_once(once_, [this] {
    const QString path = url_.isLocalFile() ? url_.toLocalFile() : url_.toString();
    if (HeifStill::handles(path)) {  // FFmpeg cannot open these; libheif can
      result_ = heifStill(path);
      return;
    }
    auto opened = FormatContext::open(path, {budget_, {}});
    if (!opened) {
      result_ = opened.error();
      return;
    }
    FormatContext& fc = opened.value();
    auto info = MediaProbe::describe(fc);
    if (!info) {
      result_ = info.error();
      return;
    }
    AssetProperties props;
    props.info = info.take();
    props.duration = props.info.durationValid ? MediaTime::fromSeconds(props.info.duration, 90000)
                                              : MediaTime::indefiniteTime();
    if (const int v = fc.videoStream(); v >= 0)
      props.tracks.append(describeTrack(fc, v, MediaType::video));
    if (const int a = fc.audioStream(); a >= 0)
      props.tracks.append(describeTrack(fc, a, MediaType::audio));
    std::sort(
        props.tracks.begin(), props.tracks.end(),
        [](const AssetTrack& x, const AssetTrack& y) { return x.streamIndex < y.streamIndex; });
    if (props.info.isImage) props.picture = stillPicture(props.info);
    result_ = std::move(props);
  });
  return result_;
}

QCoro::Task<MediaResult<AssetProperties>> Media::MediaAsset::loadAsync() const {
  auto work = QtConcurrent::run([this] { return load(); });
  co_return co_await work;
}

MediaResult<QList<AssetTrack>> Media::MediaAsset::tracks(MediaType type) const {
  const auto& loaded = load();
  if (!loaded) return loaded.error();
  QList<AssetTrack> out;
  for (const AssetTrack& t : loaded.value().tracks)
    if (t.type == type) out.append(t);
  return out;
}

std::optional<AssetTrack> Media::MediaAsset::videoTrack() const {
  const auto& loaded = load();
  if (!loaded) return std::nullopt;
  for (const AssetTrack& t : loaded.value().tracks)
    if (t.type == MediaType::video) return t;
  return loaded.value().picture;
}
