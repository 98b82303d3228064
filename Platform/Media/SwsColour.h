#pragma once
// Internal to Platform: how a decoded frame's colour is told to swscale.

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

// The full-range "J" formats are the plain ones with the range flag set;
// naming them directly makes swscale warn about deprecated formats. Sets
// *fullRange for a J format and returns its plain twin; else returns `f`.
AVPixelFormat swsWithoutJ(AVPixelFormat f, bool* fullRange);

// Pictures from 720 lines up are HD video: BT.709 colour where the colour
// space is unstated or ours to choose, BT.601 (SMPTE 170M) below.
inline bool isHdHeight(int height) { return height >= 720; }
// The swscale matrix that rule gives a picture `height` lines tall.
int swsMatrixForHeight(int height);

// The swscale matrix of the frame's colour space (BT.601, BT.709, SMPTE 240M,
// FCC, BT.2020; unspecified: 709 from 720 lines up, else 601).
int swsMatrix(const AVFrame* frame);
