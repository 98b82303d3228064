#include "Platform/Media/FilterLibrary.h"

#include "Platform/Log.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

namespace FilterLibrary {
namespace {

// The library of the major version these headers describe.
const char* const kLibrary = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

struct Functions {
  decltype(&::avfilter_graph_alloc) graphAlloc = nullptr;
  decltype(&::avfilter_graph_free) graphFree = nullptr;
  decltype(&::avfilter_get_by_name) getByName = nullptr;
  decltype(&::avfilter_graph_create_filter) createFilter = nullptr;
  decltype(&::avfilter_inout_alloc) inoutAlloc = nullptr;
  decltype(&::avfilter_inout_free) inoutFree = nullptr;
  decltype(&::avfilter_graph_parse_ptr) parse = nullptr;
  decltype(&::avfilter_graph_config) config = nullptr;
  decltype(&::av_buffersrc_add_frame) addFrame = nullptr;
  decltype(&::av_buffersrc_add_frame_flags) addFrameFlags = nullptr;
  decltype(&::av_buffersink_get_frame) getFrame = nullptr;
  bool ok = false;
};

template <class F>
bool resolve(void* library, const char* name, F& into) {
  into = reinterpret_cast<F>(::dlsym(library, name));
  return into != nullptr;
}

const Functions& functions() {
  static const Functions f = [] {
    Functions f;
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      Log::line(QStringLiteral("media"),
                QStringLiteral("FFmpeg's filter library %1 did not open: %2")
                    .arg(QLatin1String(kLibrary), QString::fromLocal8Bit(why ? why : "")));
      return f;
    }
    f.ok = resolve(library, "avfilter_graph_alloc", f.graphAlloc) &&
           resolve(library, "avfilter_graph_free", f.graphFree) &&
           resolve(library, "avfilter_get_by_name", f.getByName) &&
           resolve(library, "avfilter_graph_create_filter", f.createFilter) &&
           resolve(library, "avfilter_inout_alloc", f.inoutAlloc) &&
           resolve(library, "avfilter_inout_free", f.inoutFree) &&
           resolve(library, "avfilter_graph_parse_ptr", f.parse) &&
           resolve(library, "avfilter_graph_config", f.config) &&
           resolve(library, "av_buffersrc_add_frame", f.addFrame) &&
           resolve(library, "av_buffersrc_add_frame_flags", f.addFrameFlags) &&
           resolve(library, "av_buffersink_get_frame", f.getFrame);
    if (!f.ok)
      Log::line(QStringLiteral("media"), QStringLiteral("FFmpeg's filter library %1 lacks a "
                                                        "function this program calls")
                                             .arg(QLatin1String(kLibrary)));
    return f;
  }();
  return f;
}

}  // namespace

bool available() { return functions().ok; }

AVFilterGraph* avfilter_graph_alloc() {
  const Functions& f = functions();
  return f.ok ? f.graphAlloc() : nullptr;
}

void avfilter_graph_free(AVFilterGraph** graph) {
  // A graph exists only when the library opened.
  const Functions& f = functions();
  if (f.ok) f.graphFree(graph);
}

const AVFilter* avfilter_get_by_name(const char* name) {
  const Functions& f = functions();
  return f.ok ? f.getByName(name) : nullptr;
}

int avfilter_graph_create_filter(AVFilterContext** context, const AVFilter* filter,
                                 const char* name, const char* arguments, void* opaque,
                                 AVFilterGraph* graph) {
  const Functions& f = functions();
  return f.ok ? f.createFilter(context, filter, name, arguments, opaque, graph) : AVERROR(ENOSYS);
}

AVFilterInOut* avfilter_inout_alloc() {
  const Functions& f = functions();
  return f.ok ? f.inoutAlloc() : nullptr;
}

void avfilter_inout_free(AVFilterInOut** inout) {
  const Functions& f = functions();
  if (f.ok) f.inoutFree(inout);
}

int avfilter_graph_parse_ptr(AVFilterGraph* graph, const char* filters, AVFilterInOut** inputs,
                             AVFilterInOut** outputs, void* log) {
  const Functions& f = functions();
  return f.ok ? f.parse(graph, filters, inputs, outputs, log) : AVERROR(ENOSYS);
}

int avfilter_graph_config(AVFilterGraph* graph, void* log) {
  const Functions& f = functions();
  return f.ok ? f.config(graph, log) : AVERROR(ENOSYS);
}

int av_buffersrc_add_frame(AVFilterContext* context, AVFrame* frame) {
  const Functions& f = functions();
  return f.ok ? f.addFrame(context, frame) : AVERROR(ENOSYS);
}

int av_buffersrc_add_frame_flags(AVFilterContext* context, AVFrame* frame, int flags) {
  const Functions& f = functions();
  return f.ok ? f.addFrameFlags(context, frame, flags) : AVERROR(ENOSYS);
}

int av_buffersink_get_frame(AVFilterContext* context, AVFrame* frame) {
  const Functions& f = functions();
  return f.ok ? f.getFrame(context, frame) : AVERROR(ENOSYS);
}

bool openPictureEnds(AVFilterGraph* graph, const AVFrame* frame, AVRational timeBase,
                     AVFilterContext** source, AVFilterContext** sink) {
  const AVRational sar =
      frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
  char args[160];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                frame->width, frame->height, frame->format, timeBase.num, timeBase.den, sar.num,
                sar.den);
  return FilterLibrary::avfilter_graph_create_filter(source,
                                                     FilterLibrary::avfilter_get_by_name("buffer"),
                                                     "in", args, nullptr, graph) >= 0 &&
         FilterLibrary::avfilter_graph_create_filter(
             sink, FilterLibrary::avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
             graph) >= 0;
}

}  // namespace FilterLibrary
