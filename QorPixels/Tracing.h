#pragma once
// Line art read into a graph: dots become nodes, a drawn stroke leading
// from one dot to another becomes a walked edge, and a dot no stroke reaches
// hangs off the nearest dot of at least 2.25 times its area by an inferred
// edge. Pure; any thread, concurrently.

#include "QorPixels/Mask.h"
#include "QorPixels/Records.h"

namespace QorPixels {

// At most this many dots are output and linked (more still own pixels, so
// walks stop at them); each walk takes at most kWalkLimit stroke pixels.
inline constexpr int kMaxTracedNodes = 600;
inline constexpr int kWalkLimit = 6000;

// The trace of `split` (from mask.blobs()), with strokes followed in
// `lines` (a fainter foreground mask of the same frame). `mask` and `lines`
// have one size, and every blob's rounded-down centre lies inside it.
Trace trace(const BlobSplit& split, const Mask& mask, const Mask& lines);

}  // namespace QorPixels
