#include "Engine/WebMotion/BakeWriter.h"

#include "Platform/Media/MovieWriter.h"

#include <QPainter>

#include <cmath>

namespace WebMotionBaker {

namespace {
constexpr int32_t kTimescale = 600;
}

BakeWriter::BakeWriter(std::unique_ptr<MovieWriter> writer, int width, int height, double fps)
    : writer_(std::move(writer)),
      width_(width),
      height_(height),
      fps_(fps),
      canvas_(width, height, QImage::Format_ARGB32_Premultiplied) {}

BakeWriter::~BakeWriter() = default;

std::variant<std::unique_ptr<BakeWriter>, BakeError> BakeWriter::open(const QString& path,
                                                                      int width, int height,
                                                                      double fps) {
  if (width <= 0 || height <= 0 || !(fps > 0) || !std::isfinite(fps))
    return BakeError::writerFailed(QStringLiteral("bad frame size or rate"));
  MovieVideoSettings video(VideoCodec::prores4444, width, height, kTimescale, 0);
  video.frameRate = fps;
  video.trackTimescale = kTimescale;
  video.threads = 0;
  // The finest quantiser throughout: at least the quality of the profile's
  // rate search, at a third of its time.
  video.quantizer = 1;
  MovieWriterSettings settings;
  settings.container = MovieContainer::mov;
  settings.video = video;
  auto created = MovieWriter::create(path, settings);
  if (!created) return BakeError::writerFailed(created.error().message);
  return std::unique_ptr<BakeWriter>(new BakeWriter(created.take(), width, height, fps));
}

qint64 BakeWriter::timeValue(int frame, double fps) {
  return qint64(std::llround(double(frame) * kTimescale / fps));
}

std::optional<BakeError> BakeWriter::append(const QImage& picture, int frame) {
  if (picture.isNull()) return BakeError::writerFailed(QStringLiteral("no picture"));
  if (frame <= lastFrame_) return BakeError::writerFailed(QStringLiteral("frames out of order"));
  // Colour is stored straight (not premultiplied): that is how decoders,
  // ours included, read ProRes 4444's alpha.
  QImage frameImage;
  if (picture.size() == QSize(width_, height_)) {
    frameImage = picture.format() == QImage::Format_ARGB32
                     ? picture
                     : picture.convertToFormat(QImage::Format_ARGB32);
  } else {
    canvas_.fill(Qt::transparent);
    QPainter painter(&canvas_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width_, height_), picture);
    painter.end();
    frameImage = canvas_.convertToFormat(QImage::Format_ARGB32);
  }
  auto appended =
      writer_->appendVideo(frameImage, MediaTime::make(timeValue(frame, fps_), kTimescale));
  if (!appended) return BakeError::writerFailed(appended.error().message);
  lastFrame_ = frame;
  return std::nullopt;
}

std::optional<BakeError> BakeWriter::finish() {
  const double end = double(lastFrame_ + 1) / fps_;
  auto finished = writer_->finish(MediaTime::make(std::llround(end * kTimescale), kTimescale));
  if (!finished) return BakeError::writerFailed(finished.error().message);
  return std::nullopt;
}

}  // namespace WebMotionBaker
