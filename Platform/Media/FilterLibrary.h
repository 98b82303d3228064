#pragma once
// Internal to Platform/Media. FFmpeg's filter library, opened on the first
// filter graph instead of linked: libavfilter brings two dozen libraries of
// its own (speech voices, Vulkan, sound processors; some 10 MB resident)
// that a session which never resamples a sound or makes a proxy never
// needs. The functions below are the ones of the same names in
// libavfilter; when the library cannot be opened (logged once) each fails
// as FFmpeg's own would for a missing filter: null, or AVERROR(ENOSYS).
//
// Thread contract: any thread; the library is opened once.
//
// A C++ header: include it outside any extern "C" block, or the functions
// below take C linkage and become libavfilter's own symbols of the same names.

// FFmpeg's headers need the C99 integer constant macros, which <cstdint>
// defines in C++ (they stop with an #error when they are missing).
#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace FilterLibrary {

// Whether the library opened with every function below.
bool available();

AVFilterGraph* avfilter_graph_alloc();
void avfilter_graph_free(AVFilterGraph** graph);
const AVFilter* avfilter_get_by_name(const char* name);
int avfilter_graph_create_filter(AVFilterContext** context, const AVFilter* filter,
                                 const char* name, const char* arguments, void* opaque,
                                 AVFilterGraph* graph);
AVFilterInOut* avfilter_inout_alloc();
void avfilter_inout_free(AVFilterInOut** inout);
int avfilter_graph_parse_ptr(AVFilterGraph* graph, const char* filters, AVFilterInOut** inputs,
                             AVFilterInOut** outputs, void* log);
int avfilter_graph_config(AVFilterGraph* graph, void* log);
int av_buffersrc_add_frame(AVFilterContext* context, AVFrame* frame);
int av_buffersrc_add_frame_flags(AVFilterContext* context, AVFrame* frame, int flags);
int av_buffersink_get_frame(AVFilterContext* context, AVFrame* frame);

// The two ends of a picture graph: a "buffer" source ("in") taking pictures
// shaped like `frame` (its size, format and sample aspect, 1/1 when unset)
// with times in `timeBase`, and a "buffersink" ("out"). False when either
// could not be made.
bool openPictureEnds(AVFilterGraph* graph, const AVFrame* frame, AVRational timeBase,
                     AVFilterContext** source, AVFilterContext** sink);

}  // namespace FilterLibrary
