#include "Platform/Media/FrameGrabber.h"

#include "Platform/Media/ThumbnailReader.h"

#include <cmath>

FrameGrabber::FrameGrabber(std::unique_ptr<ThumbnailReader> reader, int maxSide)
    : reader_(std::move(reader)), maxSide_(maxSide) {}
FrameGrabber::FrameGrabber(FrameGrabber&&) noexcept = default;
FrameGrabber& FrameGrabber::operator=(FrameGrabber&&) noexcept = default;
FrameGrabber::~FrameGrabber() = default;

MediaResult<FrameGrabber> FrameGrabber::open(const QString& path) { return open(path, Options{}); }

MediaResult<FrameGrabber> FrameGrabber::open(const QString& path, const Options& options) {
  ThumbnailReader::Options reading;
  reading.budget = options.budget;
  reading.cancel = options.cancel;
  reading.exact = true;
  reading.pick = ThumbnailReader::ExactPick::Shown;
  reading.quickScale = options.quickScale;
  reading.decodeOnThrough = options.decodeOnThrough;
  if (options.everyPicture && options.everyPictureSide > 0) {
    reading.everyPictureBox = QSize(options.everyPictureSide, options.everyPictureSide);
    reading.everyPicture = [give =
                                options.everyPicture](const ThumbnailReader::Options::Passing& p) {
      give(Passing{Grab{p.image, p.seconds}, p.follows});
    };
  }
  auto reader = ThumbnailReader::open(path, reading);
  if (!reader) return reader.error();
  return FrameGrabber(std::make_unique<ThumbnailReader>(reader.take()), options.maxSide);
}

MediaResult<FrameGrabber::Grab> FrameGrabber::frame(double seconds) {
  return frame(seconds, maxSide_);
}

MediaResult<FrameGrabber::Grab> FrameGrabber::frame(double seconds, int maxSide) {
  const QSize box = maxSide > 0 ? QSize(maxSide, maxSide) : QSize();
  auto image = reader_->frame(seconds, 0, box);
  if (!image) return image.error();
  const double shown = reader_->lastSeconds();
  return Grab{image.take(), std::isnan(shown) ? seconds : shown};
}

int FrameGrabber::seekCount() const { return reader_->seekCount(); }
