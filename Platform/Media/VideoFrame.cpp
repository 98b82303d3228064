#include "Platform/Media/VideoFrame.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

QSize VideoFrame::size() const {
  if (frame) return QSize(frame->width, frame->height);
  return image.size();
}

QSize VideoFrame::displaySize() const {
  const QSize stored = size();
  if (!frame || stored.isEmpty()) return stored;
  const AVRational sar = frame->sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den) return stored;
  const double width = std::clamp(double(stored.width()) * av_q2d(sar), 1.0, 65536.0);
  return QSize(int(std::lround(width)), stored.height());
}

bool VideoFrame::nativeAlpha() const {
  if (!frame) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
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
