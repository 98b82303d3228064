#pragma once
// Internal to Platform/Media: a decoded frame as a QImage.

#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/FfmpegOwners.h"

#include <QImage>
#include <QSize>

#include <algorithm>
#include <vector>

struct AVFrame;

// Scales `frame` to `size` (its own size when `size` is empty) and converts
// it to Format_RGBA8888, straight (not premultiplied) alpha. YUV sources are
// read by the one colour rule (SwsColour.h: the frame's matrix and range;
// untagged: 709 from 720 lines up, else 601, limited range). A null image
// when conversion fails.
QImage frameToImage(const AVFrame* frame, QSize size);

// `frame`, whose stored size is `natural`, turned by `turn` and shown at
// `out` (the display size after the turn). Scales first (fewer pixels to
// turn), then turns: quarter turns and flips map sizes exactly, any other
// angle scales the stored size alike. A null image when conversion fails.
QImage turnedFrameImage(const AVFrame* frame, QSize natural, const AffineTransform& turn,
                        QSize out);

// The same conversions for a reader that converts one picture after another:
// a scaler is set up once per source size and format and output size, and
// the last kKeptScalers of them are kept with their colour (setting one up
// costs about as much as converting a small picture; a reader that serves
// pictures of a few sizes in turn keeps one for each). The pixels are those
// of the functions above. Used from one thread at a time.
//
// `threads` above 1 cuts each picture into that many bands converted at
// once (swscale's own threads; each band is computed as the whole picture
// would be, so the pixels stay the same).
//
// `quick` trades the fine scaler (bicubic, accurate rounding, chroma
// interpolated to every pixel) for a bilinear one on the chroma's own
// resolution: several times cheaper, within a few levels of the fine
// pixels on smooth pictures, for readers that measure pictures rather than
// show them.
//
// `glance` goes further for pictures a small fraction of the source's size
// that are only compared with each other (a thumbnail of every picture of a
// pass): swscale's fast bilinear, which reads a few source pixels for each
// one written instead of filtering all of them (a 96-pixel picture of 1080p
// in about 0.2 ms against 2 ms bilinear and 6 ms fine).
class FrameConverter {
 public:
  enum class Scaling { fine, quick, glance };
  explicit FrameConverter(int threads = 1, bool quick = false)
      : FrameConverter(threads, quick ? Scaling::quick : Scaling::fine) {}
  FrameConverter(int threads, Scaling scaling)
      : threads_(std::max(threads, 1)), scaling_(scaling) {}

  QImage toImage(const AVFrame* frame, QSize size);
  QImage turned(const AVFrame* frame, QSize natural, const AffineTransform& turn, QSize out);

 private:
  static constexpr size_t kKeptScalers = 4;
  struct Scaler {
    SwsContextPtr sws;
    // What sws was made for.
    int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
    int srcFormat = -1;  // AVPixelFormat
    // The colour set on sws (YUV sources; SwsColour.h): SWS_CS_* matrix, -1
    // while none is set, and range.
    int matrix = -1;
    bool fullRange = false;
  };
  // The scaler for the frame and size, first in scalers_; null when none can be made.
  Scaler* scaler(const AVFrame* frame, int source, QSize size);  // source: AVPixelFormat

  int threads_;
  Scaling scaling_;
  std::vector<Scaler> scalers_;  // the latest used first
};
