#pragma once
// The movie of one bake: ProRes 4444 with alpha in a QuickTime movie, the
// track at timescale 600, frame n presented at round(n × 600 / fps) / 600 s.
// A captured picture of another size is drawn, scaled to fill, into a
// cleared frame of the job's size. What the page leaves unpainted stays
// transparent; colour is stored straight, not premultiplied, because that
// is how decoders (ours and ffmpeg's) read ProRes 4444's alpha: a stored
// premultiplied pixel would come back darkened twice.
//
// The writer never removes or renames its file: the render loop writes a
// working file and moves only a finished movie to its final name.
//
// Thread contract: one caller drives a writer, frame after frame; append
// blocks while the encoder works (that is the back-pressure).

#include "Engine/WebMotion/BakeError.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class MovieWriter;

namespace WebMotionBaker {

class BakeWriter {
 public:
  // Opens `path` (replacing it). Errors: writerFailed with the reason.
  static std::variant<std::unique_ptr<BakeWriter>, BakeError> open(const QString& path, int width,
                                                                   int height, double fps);
  ~BakeWriter();

  // Frames in increasing order from 0. Errors: writerFailed.
  std::optional<BakeError> append(const QImage& picture, int frame);
  // Closes the movie. Errors: writerFailed.
  std::optional<BakeError> finish();

  // The presentation time of `frame` in 1/600 s: round(frame × 600 / fps).
  static qint64 timeValue(int frame, double fps);

 private:
  BakeWriter(std::unique_ptr<MovieWriter> writer, int width, int height, double fps);
  std::unique_ptr<MovieWriter> writer_;
  int width_ = 0, height_ = 0;
  double fps_ = 30;
  int lastFrame_ = -1;
  QImage canvas_;  // a picture of another size is drawn into this, reused
};

}  // namespace WebMotionBaker
