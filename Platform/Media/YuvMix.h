#pragma once
// Mixing of decoded pictures in their own Y'CbCr samples, for composed
// frames whose layers are all untouched full-frame sources of one kind (a
// dissolve between two clips, a title over a clip): nothing goes through
// 8-bit RGB, so the source's samples (out-of-range chroma included) stay
// as they were where nothing is drawn, and the mixes are rounded once per
// step from the samples themselves. Drawn pictures (premultiplied ARGB32)
// are laid over through the picture's own matrix and range (the colour
// rule of Platform/Media/SwsColour.h); on subsampled chroma each chroma
// sample takes the mean of the covering and colour of the pixels it spans.
//
// Thread contract: a YuvPicture belongs to one thread; the frames it reads
// and hands out are immutable and shared freely.

#include "Platform/Media/VideoFrame.h"

#include <QImage>
#include <QRect>

#include <optional>

struct AVFrame;

class YuvPicture {
 public:
  // A black picture of `like`'s format, size and colour tags; none unless
  // `like` is a decoded 8-bit planar Y'CbCr picture in memory (4:2:0,
  // 4:2:2 or 4:4:4, limited or full range).
  static std::optional<YuvPicture> blackLike(const VideoFrame& like);

  YuvPicture(YuvPicture&& other) noexcept;
  YuvPicture& operator=(YuvPicture&& other) noexcept;
  YuvPicture(const YuvPicture&) = delete;
  YuvPicture& operator=(const YuvPicture&) = delete;
  ~YuvPicture();

  // Whether `frame` has this picture's format, size, matrix and range.
  bool accepts(const VideoFrame& frame) const;
  // Every sample becomes (1 − weight) × this + weight × `frame`'s, rounded
  // (weight clamped to 0…1; 1 copies it). `frame` must be accepted.
  void mix(const VideoFrame& frame, double weight);
  // Source-over of the part `drawn` of `picture` (premultiplied ARGB32,
  // the picture's size) onto the same part of this one.
  void drawOver(const QImage& picture, const QRect& drawn);
  // The picture as a frame (tagged like the first frame); this one is
  // left empty.
  VideoFrame take(std::optional<double> sourceSeconds = {});

 private:
  explicit YuvPicture(AVFrame* frame) : frame_(frame) {}
  // Writes the black the picture stands for, unless done or overwritten.
  void fillBlack();
  AVFrame* frame_ = nullptr;
  bool black_ = true;  // black, not yet written to the samples
};
