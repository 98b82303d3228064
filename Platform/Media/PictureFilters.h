#pragma once
// Internal to Platform/Media: what a decoded picture goes through before
// anything composes, shows or writes it. Every picture reader decodes
// through SeekingDecoder, which hands each decoded picture here, so the
// preview, the capture, the export and the proxies all see the same
// pictures. Two conversions, each through FFmpeg's own filters:
//
// - Interlaced pictures (the decoder's interlaced flag) are deinterlaced
//   with bwdif, one progressive picture per stored picture at its time,
//   field order from the picture. Progressive pictures pass untouched; a
//   stream that says it is interlaced may mix in progressive pictures.
// - HDR pictures (PQ, SMPTE ST 2084, or HLG, ARIB STD-B67) are tone mapped
//   into the working space, BT.709 SDR: to linear light with 100 nits as
//   SDR white, BT.2020 primaries to BT.709, then the tone curve, then the
//   BT.709 transfer and matrix, limited range, 10 bits. The curve is
//   FFmpeg's mobius (contrast and colour kept below 0.3 of white, the rest
//   eased into white) against the peak the stream declares (its content
//   light level, else its mastering display's luminance); a stream that
//   declares none, or a peak at or below 100 nits, is taken to peak at
//   SDR white, and only what lies above white is clipped.
//
// A stream whose pictures need neither builds no graph and pays one look
// at each picture's flags. Pictures come out in the order they went in,
// with their presentation time (pts, the stream's time base); the
// deinterlacer holds one picture back, which finish() lets out at the end
// of the stream. When the filter library or a filter is missing, or a
// graph fails, pictures pass as decoded (logged once per reason): a
// picture is never lost.
//
// Thread contract: none of its own; used from its decoder's thread.

#include "Platform/Media/FfmpegOwners.h"

#include <cstdint>
#include <deque>

struct AVStream;
struct AVFilterContext;

class PictureFilters {
 public:
  explicit PictureFilters(const AVStream* stream);
  PictureFilters(PictureFilters&&) noexcept = default;
  PictureFilters& operator=(PictureFilters&&) noexcept = default;
  ~PictureFilters();

  // Whether `frame` (decoded from the stream) goes through here: it needs
  // a filter, or pictures before it are still inside.
  bool takes(const AVFrame* frame) const;
  // Hands a decoded picture over; `pts` is its presentation time.
  void put(FramePtr frame, int64_t pts);
  // No picture follows: what is held back comes out.
  void finish();
  // The next picture ready (its pts set), or null.
  FramePtr take();
  // Drops every picture inside (a seek); the next put() starts afresh.
  void reset();

  // What a picture needs (public for tests).
  static bool isInterlaced(const AVFrame* frame);
  static bool isHdr(const AVFrame* frame);
  // Whether a transfer is one of the HDR ones the filters tone map (PQ, HLG).
  static bool isHdrTransfer(int transfer);

 private:
  bool build(const AVFrame* frame);
  void drain();
  void closeGraph();

  const AVStream* stream_ = nullptr;
  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  // What the open graph was built for.
  int width_ = 0, height_ = 0, format_ = -1;
  bool hdr_ = false;
  bool deinterlace_ = false;
  int baseNum_ = 1, baseDen_ = 90000;  // the time base of the pictures put in
  bool failed_ = false;                // a graph would not build: pictures pass as decoded
  std::deque<FramePtr> ready_;
};
