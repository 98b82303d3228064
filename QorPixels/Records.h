#pragma once
// The pixel module's value records. Pure pixel algorithms over 8-bit RGBA
// rasters live in namespace QorPixels; the module uses the standard library
// only, keeps no state and does no input or output, so everything here is
// safe on any thread.
//
// Coordinates: origin at the top-left pixel, x right, y down; a pixel's
// index is y × width + x. A frame fraction is a pixel coordinate divided by
// the frame width (x, widths) or height (y, heights). Every Box the module
// makes is in frame fractions. "Rounded to n decimals" is ×10ⁿ, nearest
// integer with halves away from zero, ÷10ⁿ (roundTo).
//
// RGB, Box, Node, Edge, Trace and Tile have a JSON form (Engine/Recreation/
// PixelJson); Raster, Mask and Blob are working types with no stored form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QorPixels {

class Mask;

// `value` rounded to `decimals` places, halves away from zero.
double roundTo(double value, int decimals);

struct RGB {
  int64_t r = 0;
  int64_t g = 0;
  int64_t b = 0;

  // "#RRGGBB", upper-case digits ("#%02X%02X%02X").
  std::string hex() const;
  // Euclidean distance of the integer channel differences.
  double distance(const RGB& other) const;
  // One leading "#" dropped, then exactly six hexadecimal digits (either
  // case), red in bits 16–23, green 8–15, blue 0–7. Nothing else is
  // trimmed or accepted: no signs, blanks or prefixes.
  static std::optional<RGB> fromHex(std::string_view text);

  bool operator==(const RGB&) const = default;
};

struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  static Box empty() { return {}; }
  bool operator==(const Box&) const = default;
};

// One dot of a traced drawing.
struct Node {
  double x = 0;  // centroid, frame fraction, 3 decimals
  double y = 0;
  double r = 0;  // radius ÷ frame height, 4 decimals
  // Never set by the module; callers record the tile a dot first shows in.
  std::optional<int64_t> appearsAtTile;

  bool operator==(const Node&) const = default;
};

// A connection between two nodes by index, a < b.
struct Edge {
  int64_t a = 0;
  int64_t b = 0;
  // Absent for an edge walked along drawn strokes; true for an inferred one.
  std::optional<bool> inferred;

  bool operator==(const Edge&) const = default;
};

// The node/edge graph of line art.
struct Trace {
  std::vector<Node> nodes;  // largest area first, at most 600
  std::vector<Edge> edges;  // walked first, then inferred; each pair once
  int64_t totalNodes = 0;   // dots found, before the cap
  int64_t totalStrokes = 0;
  double strokeWidth = 0;  // ÷ frame height, 4 decimals; 0 without strokes
  bool isLineArt = false;
  bool edgesInferred = false;  // more inferred than walked
  int64_t walkedEdges = 0;

  bool operator==(const Trace&) const = default;
};

// The pixel summary of one frame.
struct Tile {
  double seconds = 0;      // 2 decimals
  std::string background;  // RGB::hex text
  std::string ink;
  double coverage = 0;  // share of foreground pixels, 3 decimals
  Box contentBox;       // 3 decimals; all zero without foreground
  int64_t nodeCount = 0;
  int64_t strokeCount = 0;
  double largestDotR = 0;        // ÷ frame height, 4 decimals
  std::vector<int64_t> density;  // 4 rows × 8 columns as made; any length read
  std::optional<Box> changedBox;
  std::optional<int64_t> newNodes;

  bool operator==(const Tile&) const = default;
};

// One 8-connected component of a mask, in pixels.
struct Blob {
  double area = 0;
  int minX = 0;
  int minY = 0;
  int maxX = 0;
  int maxY = 0;
  double cx = 0;  // mean x of the pixels
  double cy = 0;
  std::vector<int32_t> pixels;  // y × width + x of the source mask; any order

  int boxW() const { return maxX - minX + 1; }
  int boxH() const { return maxY - minY + 1; }
  double fill() const { return area / (double(boxW()) * boxH()); }
  double thickness() const { return area / double(boxW() > boxH() ? boxW() : boxH()); }
  // Some pixel of the blob lies within `within` pixels (Euclidean) of
  // (x, y); `mask` is the mask the blob came from (for its width).
  bool touches(double x, double y, double within, const Mask& mask) const;
};

}  // namespace QorPixels
