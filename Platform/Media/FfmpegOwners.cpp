#include "Platform/Media/FfmpegOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include "Platform/Media/FilterLibrary.h"

namespace FfmpegOwners {

void FormatCloser::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void CodecFreer::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void FrameFreer::operator()(AVFrame* p) const { av_frame_free(&p); }
void PacketFreer::operator()(AVPacket* p) const { av_packet_free(&p); }
void SwsFreer::operator()(SwsContext* p) const { sws_freeContext(p); }
void SwrFreer::operator()(SwrContext* p) const { swr_free(&p); }
void FilterGraphFreer::operator()(AVFilterGraph* p) const {
  FilterLibrary::avfilter_graph_free(&p);
}

}  // namespace FfmpegOwners
