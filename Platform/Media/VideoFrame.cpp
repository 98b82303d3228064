#include "Platform/Media/VideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

QSize VideoFrame::size() const {
  if (frame) return QSize(frame->width, frame->height);
  return image.size();
}

VideoFrame VideoFrame::adopt(AVFrame* f, std::optional<double> sourceSeconds) {
  VideoFrame v;
  v.frame = std::shared_ptr<const AVFrame>(f, [](const AVFrame* p) {
    AVFrame* q = const_cast<AVFrame*>(p);
    av_frame_free(&q);
  });
  v.sourceSeconds = sourceSeconds;
  return v;
}

VideoFrame VideoFrame::fromImage(QImage image, std::optional<double> sourceSeconds) {
  VideoFrame v;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  v.image = std::move(image);
  v.sourceSeconds = sourceSeconds;
  return v;
}
