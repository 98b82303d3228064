#include "Platform/Media/FormatOpen.h"

#include "Platform/Media/FfmpegLog.h"
#include "Platform/Media/PictureHeader.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

namespace {

// Containers of camera, screen and editing files, plain audio files and
// single still images. "mov" stands for the whole QuickTime/MP4 family and
// "matroska" for Matroska/WebM.
const char* const kDemuxerWhitelist =
    "mov,matroska,avi,mpegts,mpeg,mxf,flv,asf,dv,"
    "wav,w64,aiff,caf,mp3,flac,ogg,aac,ac3,eac3,"
    "image2,png_pipe,jpeg_pipe,webp_pipe,bmp_pipe,tiff_pipe,gif,gif_pipe";

// Pictures FFmpeg could read that qor does not take, known by their first
// bytes: film scans (DPX), render passes (OpenEXR) and animated WebP. The
// kind's name, with its article; empty for anything else.
QString refusedKind(const QByteArray& head) {
  const auto at = [&head](qsizetype offset, const char* magic, qsizetype n) {
    return head.size() >= offset + n && std::memcmp(head.constData() + offset, magic, n) == 0;
  };
  if (at(0, "SDPX", 4) || at(0, "XPDS", 4)) return QStringLiteral("a DPX picture");
  if (at(0, "\x76\x2f\x31\x01", 4)) return QStringLiteral("an OpenEXR picture");
  // An extended WebP header whose flags (byte 20) have the animation bit.
  if (at(0, "RIFF", 4) && at(8, "WEBPVP8X", 8) && head.size() > 20 && (head[20] & 0x02))
    return QStringLiteral("an animated WebP");
  return {};
}

}  // namespace

IoDeadline::IoDeadline(std::chrono::milliseconds budget, CancelFlag cancel)
    : end_(std::chrono::steady_clock::now() + budget), cancel_(std::move(cancel)) {}

int IoDeadline::interruptCallback(void* opaque) {
  return static_cast<const IoDeadline*>(opaque)->shouldStop() ? 1 : 0;
}

MediaResult<FormatContext> FormatContext::open(const QString& path,
                                               const FormatOpenOptions& options) {
  FfmpegLog::install();
  auto checked = openLocalFile(path);
  if (!checked) return checked.error();

  FormatContext fc;
  fc.opened_ = std::make_unique<OpenLocalFile>(checked.take());
  fc.file_ = fc.opened_->file();
  // A picture's header is read before FFmpeg probes it: probing a picture
  // decodes it whole. Read through the checked descriptor.
  QFile device;
  if (!device.open(fc.opened_->fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return mediaError(MediaErrorKind::Unreadable, fc.file_.name);
  const QString refused = refusedKind(device.peek(32));
  if (!refused.isEmpty())
    return MediaError{MediaErrorKind::NotMedia,
                      QLatin1Char('"') + fc.file_.name + QStringLiteral("\" is ") + refused +
                          QStringLiteral(": qor does not take that kind of file.")};
  const auto header = PictureHeader::read(&device);
  device.close();
  if (header)
    if (qint64(header->size.width()) * header->size.height() > PictureHeader::kMaxPixels)
      return PictureHeader::tooLarge(fc.file_.name, header->size);
  fc.deadline_ = std::make_unique<IoDeadline>(options.budget, options.cancel);

  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return fc.failure(MediaErrorKind::Failed);
  raw->interrupt_callback.callback = &IoDeadline::interruptCallback;
  raw->interrupt_callback.opaque = fc.deadline_.get();

  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set(&opts, "format_whitelist", kDemuxerWhitelist, 0);
  av_dict_set(&opts, "pattern_type", "none", 0);
  // With an explicit "file:" no part of the name can select a protocol; the
  // file protocol takes the rest of the text verbatim. FFmpeg opens the
  // checked file through its descriptor's name, never the path again.
  const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(fc.opened_->openedPath());
  const int opened = avformat_open_input(&raw, url.constData(), nullptr, &opts);
  av_dict_free(&opts);
  if (opened < 0) return fc.failure(MediaErrorKind::NotMedia);  // FFmpeg freed `raw`
  fc.ctx_.reset(raw);

  // Decoders that probing opens refuse pictures over the limit too (the
  // formats whose headers are not read above). Sound decoders have no
  // pictures: each option given is looked up among every decoder option.
  std::vector<AVDictionary*> streamOptions(raw->nb_streams, nullptr);
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (raw->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
      av_dict_set_int(&streamOptions[i], "max_pixels", PictureHeader::kMaxPixels, 0);
  const int found = avformat_find_stream_info(raw, streamOptions.data());
  for (AVDictionary*& o : streamOptions) av_dict_free(&o);
  if (found < 0 || fc.deadline_->shouldStop()) return fc.failure(MediaErrorKind::NotMedia);
  if (raw->nb_streams == 0) return fc.failure(MediaErrorKind::NotMedia);
  return fc;
}

MediaError FormatContext::failure(MediaErrorKind otherwise) const {
  if (deadline_ && deadline_->cancelled()) return mediaError(MediaErrorKind::Cancelled, file_.name);
  if (deadline_ && deadline_->expired()) return mediaError(MediaErrorKind::TimedOut, file_.name);
  return mediaError(otherwise, file_.name);
}

bool FormatContext::isImage() const {
  const char* name = ctx_->iformat->name;
  const size_t n = std::strlen(name);
  const bool pipe = n > 5 && std::strcmp(name + n - 5, "_pipe") == 0;
  return pipe || std::strcmp(name, "image2") == 0 || std::strcmp(name, "gif") == 0;
}

int FormatContext::videoStream() const {
  if (isImage()) return -1;  // a still image has no tracks
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    const AVStream* st = ctx_->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return int(i);
  }
  return -1;
}

int FormatContext::audioStream() const {
  if (isImage()) return -1;
  for (unsigned i = 0; i < ctx_->nb_streams; ++i)
    if (ctx_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return int(i);
  return -1;
}

int FormatContext::pictureStream() const {
  if (!isImage()) return videoStream();
  for (unsigned i = 0; i < ctx_->nb_streams; ++i)
    if (ctx_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return int(i);
  return -1;
}

QSize FormatContext::naturalSize(int stream) const {
  if (stream < 0 || unsigned(stream) >= ctx_->nb_streams) return {};
  AVStream* st = ctx_->streams[stream];
  const int w = st->codecpar->width, h = st->codecpar->height;
  if (w <= 0 || h <= 0) return {};
  const AVRational sar = av_guess_sample_aspect_ratio(ctx_.get(), st, nullptr);
  if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den) return QSize(w, h);
  const double width = std::clamp(double(w) * av_q2d(sar), 1.0, 65536.0);
  return QSize(int(std::lround(width)), h);
}

void FormatContext::applySampleAspect(int stream, AVFrame* frame) const {
  if (!frame || stream < 0 || unsigned(stream) >= ctx_->nb_streams) return;
  const AVRational sar = av_guess_sample_aspect_ratio(ctx_.get(), ctx_->streams[stream], nullptr);
  if (sar.num > 0 && sar.den > 0) frame->sample_aspect_ratio = sar;
}

AffineTransform transformFromDisplayMatrix(const int32_t* m, QSize natural) {
  // The matrix holds a, b, c, d in 16.16 fixed point at [0], [1], [3], [4],
  // in the same row-vector layout as AffineTransform.
  AffineTransform t{m[0] / 65536.0, m[1] / 65536.0, m[3] / 65536.0, m[4] / 65536.0, 0, 0};
  const double det = t.a * t.d - t.b * t.c;
  if (!std::isfinite(det) || std::abs(det) < 1e-9) return {};
  const double scale = std::sqrt(std::abs(det));
  for (double* v : {&t.a, &t.b, &t.c, &t.d}) {
    *v /= scale;
    const double snapped = std::round(*v);
    if (std::abs(*v - snapped) < 1e-4) *v = snapped + 0.0;  // + 0.0 turns −0 into 0
  }
  if (!natural.isEmpty()) {
    const QRectF box = QTransform(t.a, t.b, t.c, t.d, 0, 0)
                           .mapRect(QRectF(0, 0, natural.width(), natural.height()));
    t.tx = -box.left() + 0.0;
    t.ty = -box.top() + 0.0;
  }
  return t;
}

bool FormatContext::hasDisplayMatrix(int stream) const {
  if (stream < 0 || unsigned(stream) >= ctx_->nb_streams) return false;
  size_t size = 0;
  return av_stream_get_side_data(ctx_->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, &size) &&
         size >= 9 * sizeof(int32_t);
}

AffineTransform FormatContext::preferredTransform(int stream) const {
  if (!hasDisplayMatrix(stream)) return {};
  size_t size = 0;
  const auto* m = reinterpret_cast<const int32_t*>(
      av_stream_get_side_data(ctx_->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, &size));
  return transformFromDisplayMatrix(m, naturalSize(stream));
}
