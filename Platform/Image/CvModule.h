#pragma once
// Internal to Platform/Image. The area kernels' blur, resampling, edge
// padding, dilation and affine warp run on OpenCV's core and imgproc, which
// live in a module of their own ("libqor-cv.so") opened by the first such
// kernel rather than linked: OpenCV's core loads the system's BLAS and
// LAPACK (on Debian, through its alternatives, OpenBLAS with its thread
// pool), so a session that never blurs, resamples or dilates a picture
// maps none of them. The module is found beside the program
// (Platform/Modules).
//
// Every buffer is `width` × `height` pixels of one kind, rows `stride`
// bytes apart; the edge pixels are repeated beyond it.
//
// Thread contract: runtime() and failure() on any thread (opened once); the
// kernels on any thread, many at once, each on buffers of its own.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace CvModule {

enum class Kind : int {
  rgba8 = 0,    // four bytes a pixel
  grey32f = 1,  // one float a pixel
  rgba32f = 2,  // four floats a pixel
};

constexpr size_t bytesPerPixel(Kind kind) {
  return kind == Kind::rgba8 ? 4 : kind == Kind::grey32f ? sizeof(float) : 4 * sizeof(float);
}

struct Buffer {
  void* data = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  Kind kind = Kind::rgba8;

  uint8_t* row(int y) const { return static_cast<uint8_t*>(data) + size_t(y) * stride; }
  // The rectangle at (x, y) of this buffer, sharing its pixels.
  Buffer part(int x, int y, int w, int h) const {
    return {row(y) + size_t(x) * bytesPerPixel(kind), w, h, stride, kind};
  }
};

enum class Sampling : int { area = 0, linear = 1 };

// What the module's C entry point ("qorCvRuntime") gives. None of the
// functions throws; the buffers of one call are of one kind.
struct Runtime {
  int version = 0;
  // Gaussian blur of standard deviation `sigma` of the rows [rowFrom,
  // rowTo) of `from` into the same rows of `to` (same size; the same buffer
  // when the rows are all of them). The filter reads the rows around the
  // band from `from` and repeats the edge only at the buffer's own edges.
  void (*blur)(const Buffer& from, const Buffer& to, double sigma, int rowFrom,
               int rowTo) = nullptr;
  // `from` resampled onto the whole of `to`.
  void (*resize)(const Buffer& from, const Buffer& to, Sampling sampling) = nullptr;
  // `from` into `to` at (left, top), the edge repeated into the rest.
  void (*padEdges)(const Buffer& from, const Buffer& to, int top, int left) = nullptr;
  // Grey dilation of every channel in place by a disc of `r` pixels.
  void (*dilate)(const Buffer& image, int r) = nullptr;
  // to(x, y) = from(m · (x, y, 1)) bilinearly, m a 2 × 3 matrix by rows
  // mapping `from`'s pixels onto `to`'s.
  void (*warpAffine)(const Buffer& from, const Buffer& to, const double* m) = nullptr;
};
inline constexpr int kVersion = 1;
inline constexpr const char* kEntryPoint = "qorCvRuntime";
inline constexpr const char* kFileName = "libqor-cv.so";

// The module's runtime, opened on the first call; null when it is missing,
// does not open or is of another build (logged once: the kernels then
// leave their pictures as they are).
const Runtime* runtime();

// Why runtime() is null: "The picture kernels can't be loaded: " with the
// module's path and the reason; empty when it opened (opens it when not yet
// open).
QString failure();

// A working buffer kept by its owner (one per thread for a kernel's
// intermediate pictures), grown when a larger picture comes and otherwise
// reused, 64-byte aligned.
class Scratch {
 public:
  // This buffer at `width` × `height` of `kind`, rows packed; its pixels
  // are whatever was there.
  const Buffer& fit(int width, int height, Kind kind);
  const Buffer& buffer() const { return buffer_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t capacity_ = 0;
  Buffer buffer_;
};

}  // namespace CvModule
