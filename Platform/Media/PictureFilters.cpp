#include "Platform/Media/PictureFilters.h"

#include "Platform/Log.h"
#include "Platform/Media/FilterLibrary.h"

#include <QString>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
}

namespace {

// FFmpeg's reference white: linear 1.0 is this many nits.
constexpr double kWhiteNits = 100.0;

// Filter threads of a graph: tone mapping works in float on every pixel;
// several streams decode at once, so a few threads rather than one per core.
constexpr int kGraphThreads = 4;

AVColorTransferCharacteristic transferOf(const AVFrame* f, const AVStream* st) {
  if (f->color_trc != AVCOL_TRC_UNSPECIFIED) return f->color_trc;
  return st ? st->codecpar->color_trc : AVCOL_TRC_UNSPECIFIED;
}

bool hdrTransfer(AVColorTransferCharacteristic t) { return PictureFilters::isHdrTransfer(t); }

// The brightest the stream says its pictures go, in nits; 0 when it does
// not say.
double declaredPeak(const AVFrame* f, const AVStream* st) {
  if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
      sd && sd->size >= sizeof(AVContentLightMetadata)) {
    const auto* light = reinterpret_cast<const AVContentLightMetadata*>(sd->data);
    if (light->MaxCLL > 0) return double(light->MaxCLL);
  }
  if (st) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
    if (data && size >= sizeof(AVContentLightMetadata)) {
      const auto* light = reinterpret_cast<const AVContentLightMetadata*>(data);
      if (light->MaxCLL > 0) return double(light->MaxCLL);
    }
  }
  const AVMasteringDisplayMetadata* mastering = nullptr;
  if (const AVFrameSideData* sd =
          av_frame_get_side_data(f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
      sd && sd->size >= sizeof(AVMasteringDisplayMetadata))
    mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
  if (!mastering && st) {
    size_t size = 0;
    const uint8_t* data =
        av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
    if (data && size >= sizeof(AVMasteringDisplayMetadata))
      mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
  }
  if (mastering && mastering->has_luminance && mastering->max_luminance.den > 0)
    return av_q2d(mastering->max_luminance);
  return 0;
}

// The tone map of `f`: to linear light (from the picture's own tags, BT.2020
// where it states none), BT.709 primaries, the curve, back to BT.709 video.
QString toneMapChain(const AVFrame* f, const AVStream* st) {
  const int primaries =
      f->color_primaries != AVCOL_PRI_UNSPECIFIED ? int(f->color_primaries) : int(AVCOL_PRI_BT2020);
  const int matrix = f->colorspace != AVCOL_SPC_UNSPECIFIED && f->colorspace != AVCOL_SPC_RGB
                         ? int(f->colorspace)
                         : int(AVCOL_SPC_BT2020_NCL);
  const char* range = f->color_range == AVCOL_RANGE_JPEG ? "full" : "limited";
  const double peak = declaredPeak(f, st) / kWhiteNits;
  const QString curve = peak > 1.0 ? QStringLiteral("tonemap=mobius:peak=%1").arg(peak, 0, 'f', 4)
                                   : QStringLiteral("tonemap=clip");
  return QStringLiteral(
             "zscale=tin=%1:pin=%2:min=%3:rin=%4:t=linear:npl=%5,format=gbrpf32le,"
             "zscale=p=bt709,tonemap=%6:desat=0,zscale=t=bt709:m=bt709:r=limited,"
             "format=yuv420p10le")
      .arg(int(transferOf(f, st)))
      .arg(primaries)
      .arg(matrix)
      .arg(QLatin1String(range))
      .arg(kWhiteNits, 0, 'f', 0)
      .arg(curve);
}

QString filterErrorText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

}  // namespace

PictureFilters::PictureFilters(const AVStream* stream) : stream_(stream) {}

PictureFilters::~PictureFilters() = default;

bool PictureFilters::isInterlaced(const AVFrame* frame) { return frame && frame->interlaced_frame; }

bool PictureFilters::isHdrTransfer(int transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

bool PictureFilters::isHdr(const AVFrame* frame) { return frame && hdrTransfer(frame->color_trc); }

bool PictureFilters::takes(const AVFrame* frame) const {
  if (graph_ || !ready_.empty()) return true;
  if (failed_ || !frame) return false;
  return isInterlaced(frame) || hdrTransfer(transferOf(frame, stream_));
}

void PictureFilters::put(FramePtr frame, int64_t pts) {
  if (!frame) return;
  frame->pts = pts;
  const bool hdr = hdrTransfer(transferOf(frame.get(), stream_));
  const bool changed =
      graph_ && (frame->width != width_ || frame->height != height_ || frame->format != format_ ||
                 hdr != hdr_ || (isInterlaced(frame.get()) && !deinterlace_));
  if (changed) {
    finish();  // what the old graph holds comes out first
    closeGraph();
  }
  if (!graph_ && !failed_ && (isInterlaced(frame.get()) || hdr) && !build(frame.get()))
    failed_ = true;
  if (!graph_) {
    ready_.push_back(std::move(frame));
    return;
  }
  // The graph takes the picture's reference (and leaves `frame` empty).
  const int r = FilterLibrary::av_buffersrc_add_frame(source_, frame.get());
  if (r < 0) {
    Log::lineOnce(QStringLiteral("media"), QStringLiteral("picture-filter-feed"),
                  QStringLiteral("a picture filter refused a picture (%1); pictures pass "
                                 "as decoded")
                      .arg(filterErrorText(r)));
    finish();
    closeGraph();
    failed_ = true;
    ready_.push_back(std::move(frame));
    return;
  }
  drain();
}

void PictureFilters::finish() {
  if (!graph_) return;
  FilterLibrary::av_buffersrc_add_frame(source_, nullptr);
  drain();
  closeGraph();
}

FramePtr PictureFilters::take() {
  if (ready_.empty()) return {};
  FramePtr f = std::move(ready_.front());
  ready_.pop_front();
  return f;
}

void PictureFilters::reset() {
  closeGraph();
  ready_.clear();
}

void PictureFilters::drain() {
  for (;;) {
    FramePtr out(av_frame_alloc());
    if (!out) return;
    if (FilterLibrary::av_buffersink_get_frame(sink_, out.get()) < 0) return;
    // The deinterlacer counts in half the stream's time base (a field's
    // time): back to the stream's.
    const AVRational from = sink_->inputs[0]->time_base;
    const AVRational to{baseNum_, baseDen_};
    if (out->pts != AV_NOPTS_VALUE && av_cmp_q(from, to) != 0)
      out->pts = av_rescale_q(out->pts, from, to);
    ready_.push_back(std::move(out));
  }
}

void PictureFilters::closeGraph() {
  graph_.reset();
  source_ = sink_ = nullptr;
}

bool PictureFilters::build(const AVFrame* frame) {
  const bool hdr = hdrTransfer(transferOf(frame, stream_));
  // An interlaced stream keeps its deinterlacer for every picture (it
  // passes progressive ones), so that one graph serves the whole run.
  const bool deinterlace =
      isInterlaced(frame) || (stream_ && stream_->codecpar->field_order > AV_FIELD_PROGRESSIVE);
  QString chain;
  if (deinterlace) chain = QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced");
  if (hdr)
    chain += (chain.isEmpty() ? QString() : QStringLiteral(",")) + toneMapChain(frame, stream_);
  if (chain.isEmpty()) return false;

  const auto refuse = [&](const QString& why) {
    Log::lineOnce(
        QStringLiteral("media"), QStringLiteral("picture-filter-") + why,
        QStringLiteral("pictures pass as decoded, without %1: %2")
            .arg(hdr ? QStringLiteral("the HDR tone map") : QStringLiteral("deinterlacing"), why));
    closeGraph();
    return false;
  };
  graph_.reset(FilterLibrary::avfilter_graph_alloc());
  if (!graph_)
    return refuse(FilterLibrary::available() ? QStringLiteral("out of memory")
                                             : QStringLiteral("the filter library did not open"));
  graph_->nb_threads = kGraphThreads;
  const AVRational base = stream_ && stream_->time_base.num > 0 && stream_->time_base.den > 0
                              ? stream_->time_base
                              : AVRational{1, 90000};
  baseNum_ = base.num;
  baseDen_ = base.den;
  if (!FilterLibrary::openPictureEnds(graph_.get(), frame, base, &source_, &sink_))
    return refuse(QStringLiteral("no buffer filters"));
  AVFilterInOut* outputs = FilterLibrary::avfilter_inout_alloc();
  AVFilterInOut* inputs = FilterLibrary::avfilter_inout_alloc();
  if (!outputs || !inputs) {
    FilterLibrary::avfilter_inout_free(&inputs);
    FilterLibrary::avfilter_inout_free(&outputs);
    return refuse(QStringLiteral("out of memory"));
  }
  outputs->name = av_strdup("in");
  outputs->filter_ctx = source_;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink_;
  const QByteArray text = chain.toLatin1();
  int r = FilterLibrary::avfilter_graph_parse_ptr(graph_.get(), text.constData(), &inputs, &outputs,
                                                  nullptr);
  FilterLibrary::avfilter_inout_free(&inputs);
  FilterLibrary::avfilter_inout_free(&outputs);
  if (r >= 0) r = FilterLibrary::avfilter_graph_config(graph_.get(), nullptr);
  if (r < 0) return refuse(filterErrorText(r));
  width_ = frame->width;
  height_ = frame->height;
  format_ = frame->format;
  hdr_ = hdr;
  deinterlace_ = deinterlace;
  if (hdr)
    Log::lineOnce(QStringLiteral("media"), QStringLiteral("picture-filter-hdr"),
                  QStringLiteral("HDR footage is shown in SDR (tone mapped to BT.709)"));
  return true;
}
