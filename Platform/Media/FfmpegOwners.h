#pragma once
// Internal to Platform/Media. One owner for every FFmpeg object: each type
// gets a std::unique_ptr whose deleter calls FFmpeg's own free function.
// Only forward declarations here, so this header drags no FFmpeg header
// into its includers.

#include <memory>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
struct AVFilterGraph;

namespace FfmpegOwners {

struct FormatCloser {
  void operator()(AVFormatContext* p) const;
};  // avformat_close_input
struct CodecFreer {
  void operator()(AVCodecContext* p) const;
};  // avcodec_free_context
struct FrameFreer {
  void operator()(AVFrame* p) const;
};  // av_frame_free
struct PacketFreer {
  void operator()(AVPacket* p) const;
};  // av_packet_free
struct SwsFreer {
  void operator()(SwsContext* p) const;
};  // sws_freeContext
struct SwrFreer {
  void operator()(SwrContext* p) const;
};  // swr_free
struct FilterGraphFreer {
  void operator()(AVFilterGraph* p) const;
};  // avfilter_graph_free

}  // namespace FfmpegOwners

using FormatContextPtr = std::unique_ptr<AVFormatContext, FfmpegOwners::FormatCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, FfmpegOwners::CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FfmpegOwners::FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, FfmpegOwners::PacketFreer>;
using SwsContextPtr = std::unique_ptr<SwsContext, FfmpegOwners::SwsFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, FfmpegOwners::SwrFreer>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FfmpegOwners::FilterGraphFreer>;
