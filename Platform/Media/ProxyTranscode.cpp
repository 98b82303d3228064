#include "Platform/Media/ProxyTranscode.h"

#include "Platform/FileSystem.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/AudioSourceReader.h"
#include "Platform/Media/FfmpegLog.h"
#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/SeekingDecoder.h"
#include "Platform/Media/SourceClock.h"
#include "Platform/Media/SwsColour.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}
#include "Platform/Media/FilterLibrary.h"

namespace ProxyTranscode {
namespace {

constexpr std::chrono::milliseconds kOpenBudget{10000};
constexpr std::chrono::milliseconds kReadBudget{10000};  // per source picture
constexpr int kSoundRate = 48000;                        // the writer's working sound
constexpr int kSoundBitRate = 128000;

Failure fail(Failure::Kind kind, QString message = {}) { return Failure{kind, std::move(message)}; }

QString avText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

// The filters that turn a stored picture upright, for a turn made of
// quarter turns and mirrors (entries rounded to −1, 0 or 1).
QString orientationFilters(const AffineTransform& t) {
  const int a = int(std::lround(t.a)), b = int(std::lround(t.b));
  const int c = int(std::lround(t.c)), d = int(std::lround(t.d));
  if (a == 0 && d == 0) {
    if (b == 1 && c == -1) return QStringLiteral(",transpose=clock");
    if (b == -1 && c == 1) return QStringLiteral(",transpose=cclock");
    if (b == 1 && c == 1) return QStringLiteral(",transpose=cclock_flip");
    if (b == -1 && c == -1) return QStringLiteral(",transpose=clock_flip");
    return {};
  }
  QString out;
  if (a == -1) out += QStringLiteral(",hflip");
  if (d == -1) out += QStringLiteral(",vflip");
  return out;
}

bool isQuarterTurn(const AffineTransform& t) {
  return std::lround(t.a) == 0 && std::lround(t.d) == 0;
}

// One rendition being written: its filter graph (scale, pixel format,
// orientation) and its writer.
struct Output {
  Plan::Output spec;
  FilterGraphPtr graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  int inWidth = 0, inHeight = 0, inFormat = -1;
  YuvColour inColour;  // how the graph reads the source's samples
  int matrix = 0;      // SWS_CS_*: the written samples' matrix, as tagged
  std::unique_ptr<MovieWriter> writer;
  FramePtr filtered{av_frame_alloc()};
  double lastSeconds = -1;
};

// Removes the partial files when the transcode ends without renaming them.
struct PartialFiles {
  QStringList paths;
  ~PartialFiles() {
    for (const QString& p : paths) QFile::remove(p);
  }
};

std::optional<Failure> buildGraph(Output& o, const AVFrame* frame, int32_t timescale,
                                  const Plan& plan) {
  o.graph.reset(FilterLibrary::avfilter_graph_alloc());
  if (!o.graph)
    return fail(Failure::Kind::failed,
                FilterLibrary::available()
                    ? QStringLiteral("out of memory")
                    : QStringLiteral("FFmpeg's filter library did not open"));
  o.graph->nb_threads = 1;
  if (!FilterLibrary::openPictureEnds(o.graph.get(), frame, AVRational{1, timescale}, &o.source,
                                      &o.sink))
    return fail(Failure::Kind::cannotStart, QStringLiteral("filter rejected"));
  // Scaled in the stored orientation (fewer pixels to turn), then turned.
  const QSize stored = isQuarterTurn(plan.turn) ? o.spec.size.transposed() : o.spec.size;
  // The source read by the colour rule, never by the scale filter's own
  // default (BT.601 whatever the height); written with the matrix the
  // proxy is tagged with (the source's: no conversion, no loss).
  const YuvColour in = sourceColour(frame);
  const QByteArray chain =
      QStringLiteral(
          "scale=%1:%2:flags=bicubic:in_range=%3:in_color_matrix=%4:out_range=tv:"
          "out_color_matrix=%5,format=yuv420p,setsar=1%6")
          .arg(stored.width())
          .arg(stored.height())
          .arg(in.fullRange ? QStringLiteral("pc") : QStringLiteral("tv"))
          .arg(QLatin1String(filterMatrixName(in.matrix)))
          .arg(QLatin1String(filterMatrixName(o.matrix)))
          .arg(orientationFilters(plan.turn))
          .toLatin1();
  AVFilterInOut* outputs = FilterLibrary::avfilter_inout_alloc();
  AVFilterInOut* inputs = FilterLibrary::avfilter_inout_alloc();
  outputs->name = av_strdup("in");
  outputs->filter_ctx = o.source;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = o.sink;
  int r = FilterLibrary::avfilter_graph_parse_ptr(o.graph.get(), chain.constData(), &inputs,
                                                  &outputs, nullptr);
  FilterLibrary::avfilter_inout_free(&inputs);
  FilterLibrary::avfilter_inout_free(&outputs);
  if (r >= 0) r = FilterLibrary::avfilter_graph_config(o.graph.get(), nullptr);
  if (r < 0) return fail(Failure::Kind::cannotStart, QStringLiteral("filter: ") + avText(r));
  o.inWidth = frame->width;
  o.inHeight = frame->height;
  o.inFormat = frame->format;
  o.inColour = in;
  return std::nullopt;
}

// Hands every picture the graph has ready to the writer.
std::optional<Failure> drainGraph(Output& o, int32_t timescale) {
  for (;;) {
    const int r = FilterLibrary::av_buffersink_get_frame(o.sink, o.filtered.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
    if (r < 0) return fail(Failure::Kind::cannotStart, QStringLiteral("filter: ") + avText(r));
    AVFrame* f = o.filtered.get();
    tagColour(f, outputColourOf(o.matrix));  // what the graph wrote
    const MediaTime at = MediaTime::make(f->pts, timescale);
    const VideoFrame picture = VideoFrame::adopt(av_frame_clone(f));
    av_frame_unref(f);
    auto appended = o.writer->appendVideo(picture, at);
    if (!appended) return fail(Failure::Kind::writer, appended.error().message);
    o.lastSeconds = at.seconds();
  }
}

std::optional<Failure> feed(Output& o, AVFrame* frame, int32_t timescale, const Plan& plan) {
  if (frame && (!o.graph || frame->width != o.inWidth || frame->height != o.inHeight ||
                frame->format != o.inFormat || sourceColour(frame) != o.inColour)) {
    if (o.graph) {  // the source changed its picture format: finish the old graph first
      if (const int r = FilterLibrary::av_buffersrc_add_frame_flags(o.source, nullptr, 0); r < 0)
        return fail(Failure::Kind::cannotStart, QStringLiteral("filter: ") + avText(r));
      if (auto f = drainGraph(o, timescale)) return f;
    }
    if (auto f = buildGraph(o, frame, timescale, plan)) return f;
  }
  if (!o.graph) return std::nullopt;
  const int r =
      FilterLibrary::av_buffersrc_add_frame_flags(o.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (r < 0) return fail(Failure::Kind::cannotStart, QStringLiteral("filter: ") + avText(r));
  return drainGraph(o, timescale);
}

// An empty file readable and writable by its owner only (replacing one).
bool createOwnerOnly(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const bool narrowed = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  ::close(fd);
  return narrowed;
}

struct Measured {
  double end = 0;  // seconds: where the movie ends, counted from time 0
  int64_t frames = 0;
};

// The end and picture count of a finished movie, opened anew. A proxy's
// pictures keep their source times, so a picture that starts late in its
// source starts as late in the proxy: its end is on the source clock.
std::optional<Measured> measure(const QString& path) {
  auto opened = FormatContext::open(path, {kOpenBudget, {}});
  if (!opened) return std::nullopt;
  FormatContext fc = opened.take();
  const int stream = fc.videoStream();
  if (stream < 0) return std::nullopt;
  AVFormatContext* ctx = fc.get();
  const AVStream* st = ctx->streams[stream];
  Measured w;
  // The track's own start and length: a QuickTime movie's overall length
  // already counts from 0 when its picture starts late (an empty edit).
  if (st->duration > 0) {
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    w.end = double(start + st->duration) * av_q2d(st->time_base);
  } else if (ctx->duration > 0) {
    const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    w.end = double(start + ctx->duration) / AV_TIME_BASE;
  }
  w.frames = st->nb_frames;
  if (w.frames <= 0) {
    PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(ctx, pkt.get()) >= 0) {
      if (pkt->stream_index == stream) ++w.frames;
      av_packet_unref(pkt.get());
    }
  }
  return w;
}

}  // namespace

QString Failure::description() const {
  switch (kind) {
    case Kind::cannotStart:
      return QStringLiteral("reader: ") + message;
    case Kind::writer:
      return QStringLiteral("writer: ") + message;
    case Kind::noVideo:
      return QStringLiteral("no video track");
    case Kind::durationMismatch:
      return QStringLiteral("proxy duration does not match source");
    case Kind::lowDisk:
      return QStringLiteral("not enough free disk");
    case Kind::cancelled:
      return QStringLiteral("cancelled");
    case Kind::failed:
      break;
  }
  return message;
}

QString Plan::startLine() const {
  const QSize out = outputs.isEmpty() ? QSize() : outputs.front().size;
  return QStringLiteral("start %1 %2x%3 @%4 (source %5x%6, min frame %7s, %8s)")
      .arg(QFileInfo(source).fileName())
      .arg(out.width())
      .arg(out.height())
      .arg(frameRate, 0, 'f', 2)
      .arg(natural.width())
      .arg(natural.height())
      .arg(minFrameDuration, 0, 'f', 5)
      .arg(duration, 0, 'f', 1);
}

QSize outputSize(QSize upright, int longSide) {
  const int w = upright.width(), h = upright.height();
  if (w <= 0 || h <= 0) return {};
  const double scale = std::min(1.0, double(longSide) / double(std::max(w, h)));
  auto even = [scale](int side) { return std::max(2, 2 * int(std::round(side * scale / 2))); };
  return QSize(even(w), even(h));
}

QSize heightLimited(QSize upright, int maxHeight) {
  const int w = upright.width(), h = upright.height();
  if (w <= 0 || h <= 0) return {};
  const double scale = std::min(1.0, double(maxHeight) / double(h));
  auto even = [scale](int side) { return std::max(2, int(double(side) * scale) & ~1); };
  return QSize(even(w), even(h));
}

qint64 tickOf(double seconds) {
  const double x = seconds * 30.0;
  const double t = std::round(x + std::copysign(1e-6, x));
  if (!std::isfinite(t) || std::abs(t) > 9.0e15) return 0;
  return qint64(t);
}

qint64 bitRate(QSize size, double frameRate) {
  return qint64(double(size.width()) * size.height() * frameRate * kBitsPerPixel);
}

qint64 spaceEstimate(double duration, qint64 rate) {
  return qint64(duration * double(rate) * 0.125 * 1.3);
}

bool isWhole(const Written& w) {
  const double tolerance = std::max(2.0 / w.frameRate, 0.1);
  return w.framesRead > 0 && w.framesWritten == w.framesRead &&
         std::abs(w.duration - w.sourceDuration) <= tolerance + 1e-9;
}

QString partialPath(const QString& finalPath) {
  QString base = finalPath;
  if (base.endsWith(QLatin1String(".mp4"))) {
    base.chop(4);
    return base + QStringLiteral(".partial.mp4");
  }
  if (base.endsWith(QLatin1String(".mov"))) base.chop(4);
  return base + QStringLiteral(".partial.mov");
}

std::variant<Plan, Failure> plan(const QString& source, const QList<Rendition>& renditions) {
  const MediaAssetPtr asset = AssetCache::asset(QUrl::fromLocalFile(source));
  const MediaResult<AssetProperties>& loaded = asset->load();
  if (!loaded) return fail(Failure::Kind::failed, loaded.error().message);
  const AssetTrack* track = nullptr;
  for (const AssetTrack& t : loaded.value().tracks)
    if (t.type == MediaType::video) {
      track = &t;
      break;
    }
  if (!track) return fail(Failure::Kind::noVideo);
  Plan p;
  p.source = source;
  p.stream = track->streamIndex;
  p.natural = track->naturalSize;
  const MediaTime end = track->timeRange.end();
  p.duration = end.isNumeric() ? end.seconds() : 0;
  if (!(p.duration > 0) || p.natural.width() <= 0 || p.natural.height() <= 0)
    return fail(Failure::Kind::noVideo);
  p.turn = track->preferredTransform;
  p.upright = p.turn.mapSize(p.natural);
  p.frameRate = track->nominalFrameRate > 1 ? track->nominalFrameRate : 30.0;
  if (track->minFrameDuration.isNumeric() && track->minFrameDuration.seconds() > 0)
    p.minFrameDuration = track->minFrameDuration.seconds();
  for (const Rendition& r : renditions) {
    Plan::Output o;
    o.path = r.path;
    o.partialPath = partialPath(r.path);
    o.size =
        r.maxHeight > 0 ? heightLimited(p.upright, r.maxHeight) : outputSize(p.upright, r.longSide);
    o.bitRate = r.bitRate > 0 ? r.bitRate : bitRate(o.size, p.frameRate);
    o.keyframeInterval = r.keyframeInterval;
    o.container = r.container;
    o.ownerOnly = r.ownerOnly;
    p.spaceEstimate += spaceEstimate(p.duration, o.bitRate);
    p.outputs.append(o);
  }
  return p;
}

std::optional<Failure> run(const Plan& plan, const Hooks& hooks) {
  FfmpegLog::install();
  if (hooks.cancel.isCancelled()) return fail(Failure::Kind::cancelled);
  if (plan.outputs.isEmpty()) return fail(Failure::Kind::failed, QStringLiteral("nothing to make"));
  auto opened = FormatContext::open(plan.source, {kOpenBudget, hooks.cancel});
  if (!opened) return fail(Failure::Kind::cannotStart, opened.error().message);
  FormatContext fc = opened.take();
  const int stream =
      plan.stream >= 0 && plan.stream == fc.videoStream() ? plan.stream : fc.videoStream();
  if (stream < 0) return fail(Failure::Kind::noVideo);
  SeekingDecoderOptions decoding;
  decoding.threadCount = hooks.threads;
  auto decoderOpened = SeekingDecoder::open(fc, stream, decoding);
  if (!decoderOpened) return fail(Failure::Kind::cannotStart, decoderOpened.error().message);
  SeekingDecoder decoder = decoderOpened.take();
  const AVStream* st = fc.get()->streams[stream];
  const std::optional<TickRange> range = plan.range;
  // With a range the pictures are retimed to 1/30 s slots.
  const int32_t timescale =
      range
          ? 30
          : (st->time_base.num == 1 && st->time_base.den > 0 ? int32_t(st->time_base.den) : 90000);
  const double frameRate = range ? 30.0 : plan.frameRate;
  if (range) {
    if (range->last < range->first)
      return fail(Failure::Kind::failed, QStringLiteral("empty range"));
    const double from = std::max(0.0, double(range->first) / 30.0 - 0.05);
    auto sought = decoder.seek(decoder.streamTime(from));
    if (!sought) {
      if (hooks.cancel.isCancelled()) return fail(Failure::Kind::cancelled);
      return fail(Failure::Kind::cannotStart, sought.error().message);
    }
  }

  // The sound of the range, read alongside the pictures.
  const bool timed = range && plan.sound;
  std::unique_ptr<AudioSourceReader> sound;
  if (timed) {
    if (const int audio = fc.audioStream(); audio >= 0) {
      sound =
          AudioSourceReader::open(plan.source, audio, double(range->first) / 30.0, {kSoundRate, 2});
      if (!sound) return fail(Failure::Kind::cannotStart, QStringLiteral("sound undecodable"));
    }
  }
  std::optional<MovieAudioSettings> soundSettings;
  if (sound) soundSettings = MovieAudioSettings{AudioCodec::aac, kSoundBitRate};

  PartialFiles partials;
  std::vector<Output> outputs(size_t(plan.outputs.size()));
  for (qsizetype i = 0; i < plan.outputs.size(); ++i) {
    Output& o = outputs[size_t(i)];
    o.spec = plan.outputs[i];
    QFile::remove(o.spec.partialPath);
    partials.paths << o.spec.partialPath;
    const Plan::Encoder& e = plan.encoder;
    MovieVideoSettings v(e.codec, o.spec.size.width(), o.spec.size.height(), timescale, 0);
    // The source's matrix as the colour rule reads its stated tags (a
    // picture that later says otherwise is converted to it).
    o.matrix = sourceColour(st->codecpar->color_space, st->codecpar->color_range,
                            AVPixelFormat(st->codecpar->format), st->codecpar->height)
                   .matrix;
    v.matrix = o.matrix;
    v.preset = e.preset;
    v.tune = e.tune;
    v.profile = e.profile;
    v.bitRate = o.spec.bitRate;
    v.frameRate = frameRate;
    v.keyframeInterval =
        o.spec.keyframeInterval > 0
            ? o.spec.keyframeInterval
            : std::max(1, int(std::floor(plan.frameRate * kKeyframeSeconds + 1e-9)));
    v.threads = hooks.threads;
    if (o.spec.ownerOnly) {
      // Made empty with mode 0600 first: the writer truncates it, keeping
      // the mode, so the file is never readable by others.
      if (!createOwnerOnly(o.spec.partialPath))
        return fail(Failure::Kind::writer, QStringLiteral("cannot create ") + o.spec.partialPath);
    }
    auto writer = MovieWriter::create(o.spec.partialPath, {o.spec.container, v, soundSettings});
    if (!writer) return fail(Failure::Kind::writer, writer.error().message);
    o.writer = writer.take();
  }

  // Sound up to `frames` sample frames from the range's start (less when the
  // source's sound ends first).
  qint64 soundWritten = 0;
  std::vector<float> samples;
  const auto soundTo = [&](qint64 frames) -> std::optional<Failure> {
    while (sound && soundWritten < frames) {
      samples.clear();
      const int got =
          sound->read(int(std::min<qint64>(kSoundRate / 10, frames - soundWritten)), samples);
      if (got <= 0) {
        sound.reset();  // the sound ended
        break;
      }
      for (Output& o : outputs)
        if (auto appended = o.writer->appendAudio(samples.data(), got); !appended)
          return fail(Failure::Kind::writer, appended.error().message);
      soundWritten += got;
    }
    return std::nullopt;
  };
  const auto soundFrames = [](qint64 ticks) { return ticks * kSoundRate / 30; };

  int64_t read = 0;
  std::optional<qint64> lastTick;  // with a range: the tick of the last picture written
  double lastSeconds = -1;
  double lastDuration = 0;
  for (;;) {
    if (hooks.cancel.isCancelled()) return fail(Failure::Kind::cancelled);
    if (hooks.beforeFrame) hooks.beforeFrame();
    if (hooks.cancel.isCancelled()) return fail(Failure::Kind::cancelled);
    fc.deadline().restart(kReadBudget);
    auto next = decoder.next();
    if (!next) {
      if (hooks.cancel.isCancelled()) return fail(Failure::Kind::cancelled);
      return fail(Failure::Kind::cannotStart, next.error().message);
    }
    DecodedFrame& d = next.value();
    if (!d.frame) break;  // the end
    // Pictures without a time take the next frame slot; a time that does not
    // advance (a damaged file) is dropped.
    double seconds = std::isnan(d.seconds) ? lastSeconds + 1.0 / plan.frameRate : d.seconds;
    if (lastSeconds >= 0 && seconds <= lastSeconds) continue;
    AVFrame* frame = d.frame.get();
    qint64 tick = 0;
    if (range) {
      tick = tickOf(seconds);
      if (tick > range->last) break;
      // Before the range (decoding began at a key picture), or a second
      // picture of a tick already written.
      if (tick < range->first || (lastTick && tick == *lastTick)) {
        lastSeconds = seconds;
        continue;
      }
      frame->pts = timed ? tick - range->first : read;
      if (auto f = soundTo(soundFrames(tick - range->first + 1))) return f;
    } else {
      frame->pts = MediaTime::fromSeconds(std::max(0.0, seconds), timescale).value;
    }
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    lastDuration =
        frame->pkt_duration > 0 ? double(frame->pkt_duration) * av_q2d(st->time_base) : 0;
    for (Output& o : outputs)
      if (auto f = feed(o, frame, timescale, plan)) return f;
    ++read;
    lastSeconds = seconds;
    if (range) {
      lastTick = tick;
      if (hooks.ticked) hooks.ticked(tick);
      if (hooks.progress)
        hooks.progress(std::min(
            1.0, double(tick - range->first + 1) / double(range->last - range->first + 1)));
    } else if (hooks.progress) {
      hooks.progress(std::min(1.0, seconds / plan.duration));
    }
  }
  if (read == 0) return fail(Failure::Kind::writer, QStringLiteral("no picture was written"));

  const double frameTime = lastDuration > 0            ? lastDuration
                           : plan.minFrameDuration > 0 ? plan.minFrameDuration
                                                       : 1.0 / plan.frameRate;
  const qint64 ticks = timed ? range->last - range->first + 1 : read;
  if (auto f = soundTo(soundFrames(ticks))) return f;
  const MediaTime end = range ? MediaTime::make(ticks, 30)
                              : MediaTime::fromSeconds(lastSeconds + frameTime, timescale);
  // Where the picture track starts on the source clock: after the sound
  // when the file delays it, and the proxy's pictures keep their times.
  const double startSeconds =
      st->start_time != AV_NOPTS_VALUE ? SourceClock::secondsOf(fc, stream, st->start_time) : 0.0;
  const double pictureStart = std::isfinite(startSeconds) ? std::max(0.0, startSeconds) : 0.0;
  for (Output& o : outputs) {
    if (o.graph) {
      if (const int r = FilterLibrary::av_buffersrc_add_frame_flags(o.source, nullptr, 0); r < 0)
        return fail(Failure::Kind::cannotStart, QStringLiteral("filter: ") + avText(r));
      if (auto f = drainGraph(o, timescale)) return f;
    }
    auto finished = o.writer->finish(end);
    if (!finished) return fail(Failure::Kind::writer, finished.error().message);
    o.writer.reset();
  }

  for (const Output& o : outputs) {
    const std::optional<Measured> m = measure(o.spec.partialPath);
    const double sourceEnd = range ? double(ticks) / 30.0 : pictureStart + plan.duration;
    if (!m || !isWhole({read, m->frames, sourceEnd, m->end, frameRate}))
      return fail(Failure::Kind::durationMismatch);
  }
  for (const Output& o : outputs) {
    QString why;
    if (!FileSystem::renameReplacing(o.spec.partialPath, o.spec.path, &why))
      return fail(Failure::Kind::failed, why);
    partials.paths.removeAll(o.spec.partialPath);
    AssetCache::invalidate({QUrl::fromLocalFile(o.spec.path)});
  }
  return std::nullopt;
}

void lowerThreadPriority() {
  // Per thread on Linux: the thread id names the thread alone.
  (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
}

}  // namespace ProxyTranscode
