#pragma once
// Single-threaded pieces of the float picture kernels (FloatImage.h) that a
// caller runs side by side on a pool of its own: a band of rows of a blur,
// a row of a resampling about the centre. Each gives the same values as the
// whole-picture kernel it stands for, so a caller may split the work any
// way it likes and keep its frames.
//
// Thread contract: pure functions and immutable tables; any thread, many
// at once.

#include <cstddef>
#include <vector>

namespace Pixels {

// The kernel half-width, in pixels of the picture, beyond which
// gaussianBlur(plane, width, height, radius) reads nothing: a plane that is
// zero further than this from every non-zero pixel, cut to a box that keeps
// that margin (or reaches the picture's edge) with its corner at a multiple
// of blurCell(radius), blurs inside the box to the same values as whole.
int blurReach(double radius);
// The cell of the reduced-resolution blur for `radius` (1: full size).
int blurCell(double radius);

// The rows [rowFrom, rowTo) of `source` (width × height) blurred by
// `radius` into the same rows of `target` (same size, another plane), the
// edge pixels repeated beyond the picture: the values gaussianBlur gives
// for radii it runs at full size (blurCell(radius) == 1).
void blurRowsExact(const std::vector<float>& source, std::vector<float>& target, int width,
                   int height, double radius, int rowFrom, int rowTo);

// The red outputs of a colour cube (size^3 entries of r, g, b, a floats,
// red fastest), one float per entry in the same order, and per cell of the
// lattice whether its eight corners are all equal (a trilinear lookup
// inside it then gives that value exactly): the grey cube of a matte,
// mostly flat, a quarter of the memory to walk.
struct GreyCube {
  int size = 0;
  std::vector<float> values;        // size^3
  std::vector<unsigned char> flat;  // (size − 1)^3, red fastest
};
GreyCube greyCube(const float* cube, int size);
// cubePlane's values for the pixels [from, to) of the planes (alpha null
// when opaque), into `out`.
void greyCubePixels(const float* red, const float* green, const float* blue, const float* alpha,
                    const GreyCube& grey, size_t from, size_t to, float* out);

// scaleAboutCentre's resampling of one plane, row by row: the tables of
// the source column and row and of the weights of each output pixel, built
// once for a picture size and factor.
class CentreScale {
 public:
  CentreScale(int width, int height, double factor);
  // Output pixels [xFrom, xTo) of row `y` into `out` (indexed by x), from
  // `source` (width × height): the same values as scaleAboutCentre.
  void row(const float* source, int y, int xFrom, int xTo, float* out) const;

 private:
  int width_;
  int height_;
  std::vector<int> x0_;  // source column of each output column (edge repeated)
  std::vector<int> x1_;  // and its right neighbour
  std::vector<int> fx_;  // 1/32 steps of the column weight
  std::vector<int> y0_;  // the same for rows
  std::vector<int> y1_;
  std::vector<int> fy_;
};

}  // namespace Pixels
