#pragma once
// The pixel study of one reference shot: up to 16 evenly stepped frames,
// each condensed into a pixel tile (paper and ink, inked share, content box,
// dots and strokes, biggest dot, where the dots lie, what changed since the
// previous frame), the last frame's line art traced into nodes and edges
// with the tile each node arrived in, a labelled contact sheet, summary lines
// for the agent, and whether the pixels can be trusted at all (not when most
// frames have a photograph's palette).
//
// Frames come from a FrameSource asked at increasing times, one request at
// a time; a failed request leaves its frame out, so tile indices, sheet
// cells and arrival tiles count the decoded frames only. A frame too small
// for a raster (under 8 × 8) counts as failed.
//
// Failures are QorError::captureFailed with the reasons "toSeconds must be
// after fromSeconds", "No frames could be decoded", "Sheet bitmap allocation
// failed" and "JPEG encoding failed" ("No frames" from composeSheet alone).
// A shot that turns out to be footage is no failure: pixelsReliable false.
//
// Thread contract: blocking and stateless; run it on a worker thread, never
// the main thread. Several studies may run at once, each with its own source.

#include "QorPixels/Raster.h"
#include "QorPixels/Records.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace ReferenceShotStudy {

struct Study {
  QList<QorPixels::Tile> tiles;  // one per decoded frame, in request order
  // The last frame's graph with arrivals; absent when the pixels are
  // unreliable, or when it is not line art and has under 3 nodes in all.
  std::optional<QorPixels::Trace> trace;
  QString sheetJPEGBase64;
  int frameWidth = 0;  // the first decoded frame's size (at most 1280 a side)
  int frameHeight = 0;
  QStringList summary;
  bool pixelsReliable = true;
};

// Pictures of one video at increasing times.
class FrameSource {
 public:
  struct Frame {
    QImage image;
    double seconds = 0;  // the time the picture is actually shown
  };
  virtual ~FrameSource() = default;
  // The picture shown at `seconds`; nothing when that request failed.
  virtual std::optional<Frame> frame(double seconds) = 0;
};

// Frames of a stepped study are at most this many pixels a side.
inline constexpr int kMaxFrameSide = 1280;

// The times a study of `count` frames (held within 3…16) asks for:
// from + (i + 0.15) × (to − from) ÷ n.
QList<double> requestTimes(double fromSeconds, double toSeconds, int count);

// The boxes of the lettering in one picture, frame fractions with the
// origin at the top-left, y down.
using Lettering = std::function<QList<QorPixels::Box>(const QImage&)>;

// The lettering Tesseract reads in `image` (Platform/Ocr/TextRecognizer, the
// video-frame upscale, dark and light lettering): the lines read with a
// confidence of kLeastLetteringConfidence or more that hold at least two
// letters or digits. Blocks on the recogniser's pool.
QList<QorPixels::Box> readLettering(const QImage& image);
inline constexpr double kLeastLetteringConfidence = 0.5;

// Studies the shot from `fromSeconds` to `toSeconds` of `source`; throws
// QorError. Bounds are checked before the source is asked anything.
// Lettering is not line art: where `lettering` is given, the boxes it finds
// in the last frame, grown by a quarter of their height (at least 2
// pixels), are cleared from the masks the trace is made of, so a title's
// letters never become dots and strokes. The tiles measure the whole frame.
Study study(FrameSource& source, double fromSeconds, double toSeconds, int count,
            const Lettering& lettering = {});

// Studies the shot of the video file at `path`: one FrameGrabber over the
// file (exact times, pictures upright and at most kMaxFrameSide a side)
// asked at each time in turn, the lettering found by readLettering(). A
// file that does not open leaves every frame undecoded ("No frames could be
// decoded"). Never on the main thread.
Study study(const QString& path, double fromSeconds, double toSeconds, int count);

// The raster of a picture (drawn premultiplied, RGBA); nothing under 8 × 8.
std::optional<QorPixels::Raster> rasterOf(const QImage& image);

// The camera pulling back, read from the tiles' largest dot radii.
struct PullBack {
  int peak = 0;
  int holdsUntil = 0;
  int settled = 0;
};
std::optional<PullBack> pullBack(const QList<QorPixels::Tile>& tiles);

// The summary lines of a study (empty without tiles).
QStringList summarize(const QList<QorPixels::Tile>& tiles, const QorPixels::Trace& trace, int width,
                      int height);

// A contact sheet of (seconds, picture) pairs as base64 JPEG text (quality
// 80): `columns` cells of `tileWidth` across, each as tall as the first
// picture asks plus an 18-px label band; a column's label before its time
// where `labels` has one, else "t<k>". Throws QorError.
QString composeSheet(const QList<std::pair<double, QImage>>& frames, int columns, int tileWidth,
                     const QStringList& labels);
// The label of frame `k` shown at `seconds` in `column` (composeSheet's).
QString sheetLabel(qsizetype k, double seconds, int column, const QStringList& labels);

}  // namespace ReferenceShotStudy
