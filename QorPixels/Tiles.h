#pragma once
// One frame condensed into a Tile, and the small readings tiles are made of
// or compared by. Pure functions; any thread, concurrently.

#include "QorPixels/Raster.h"
#include "QorPixels/Records.h"

#include <vector>

namespace QorPixels {

// The tile of a raster shown at `seconds`: its foreground mask at factor
// 0.33 split into dots and strokes. changedBox and newNodes stay absent.
Tile measure(const Raster& raster, double seconds);
// The tile of a raster whose foreground mask and split are already made.
Tile measure(const Raster& raster, const Mask& foreground, const BlobSplit& split, double seconds);

// Half the largest smaller box side among `blobs` (the first on ties) ÷
// `height`, 4 decimals; 0 without blobs.
double largestRadius(const std::vector<Blob>& blobs, int height);
// Blob centres counted on a grid of 4 rows by 8 columns, row by row from
// the top left; cells held inside the grid.
std::vector<int64_t> densityGrid(const std::vector<Blob>& blobs, int width, int height);
// Intersection over union, 2 decimals; 0 when the union has no area.
double iou(const Box& a, const Box& b);

}  // namespace QorPixels
