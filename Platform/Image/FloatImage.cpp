#include "Platform/Image/FloatImage.h"

#include "Platform/Image/CvModule.h"
#include "Platform/Image/EffectKernels.h"

#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/SwsColour.h"
#include "Platform/Workers.h"

#include <QRunnable>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <latch>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Pixels {
namespace {

// The largest reduction a wide blur runs at (see gaussianBlur).
constexpr int kMaxBlurReduction = 8;

// ---- bands of rows -------------------------------------------------------

// Helpers beside the calling thread ("qor.imageBands"). A caller waits for
// every helper it started, so at the pool's stop the queued helpers still
// run (they find no piece left and end at once); the threads are kept
// between calls.
WorkerPool& bandPool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    WorkerPool& made = Workers::named(QStringLiteral("qor.imageBands"),
                                      std::max(1, QThread::idealThreadCount() - 1),
                                      QThread::InheritPriority, WorkerPool::Queued::run);
    made.setIdleExpiry(-1);
    return made;
  }();
  return pool;
}

// Runs `fn(firstPixel, endPixel)` over [0, count) in pieces of `piece`
// items, the caller working too; returns when every piece is done.
void forPieces(size_t count, const std::function<void(size_t, size_t)>& fn, size_t piece = 16384) {
  const size_t pieces = (count + piece - 1) / piece;
  if (pieces <= 1) {
    if (count) fn(0, count);
    return;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < pieces;)
      fn(i * piece, std::min(count, (i + 1) * piece));
  };
  const int helpers = int(std::min<size_t>(pieces - 1, size_t(bandPool().maxThreads())));
  std::latch done(helpers);
  for (int h = 0; h < helpers; ++h)
    bandPool().start([&] {
      work();
      done.count_down();
    });
  work();
  done.wait();
}

// Runs `fn(i)` for i in [0, count), each on its own thread of the band
// pool, the caller taking the first.
void forEachPlane(size_t count, const std::function<void(size_t)>& fn) {
  if (count == 0) return;
  std::latch done(std::ptrdiff_t(count - 1));
  for (size_t i = 1; i < count; ++i)
    bandPool().start([&, i] {
      fn(i);
      done.count_down();
    });
  fn(0);
  done.wait();
}

// Per-pixel work on unpremultiplied colour: `fn(r, g, b)` in place.
template <typename Fn>
void perPixel(FloatImage& im, Fn fn) {
  float* r = im.rgb[0].data();
  float* g = im.rgb[1].data();
  float* b = im.rgb[2].data();
  const float* a = im.alpha.empty() ? nullptr : im.alpha.data();
  forPieces(im.pixels(), [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (a) {
        const float al = a[i];
        if (!(al > 0)) continue;
        float c[3] = {r[i] / al, g[i] / al, b[i] / al};
        fn(c[0], c[1], c[2]);
        r[i] = c[0] * al;
        g[i] = c[1] * al;
        b[i] = c[2] * al;
      } else {
        fn(r[i], g[i], b[i]);
      }
    }
  });
}

float unit(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// ---- sRGB tone curves ----------------------------------------------------

double srgbDecode(double v) {
  const double a = std::abs(v);
  const double out = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return v < 0 ? -out : out;
}

double srgbEncode(double v) {
  const double a = std::abs(v);
  const double out = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
  return v < 0 ? -out : out;
}

// A function sampled over 0...1 and read with linear interpolation there;
// the function itself elsewhere.
struct ToneTable {
  static constexpr int kSteps = 8192;
  std::vector<float> samples;
  double (*exact)(double);
  explicit ToneTable(double (*f)(double)) : samples(kSteps + 1), exact(f) {
    for (int i = 0; i <= kSteps; ++i) samples[size_t(i)] = float(f(double(i) / kSteps));
  }
  float operator()(float v) const {
    if (!(v >= 0 && v <= 1)) return std::isnan(v) ? 0.0f : float(exact(v));
    const float x = v * kSteps;
    const int i = std::min(int(x), kSteps - 1);
    const float f = x - float(i);
    return samples[size_t(i)] + (samples[size_t(i) + 1] - samples[size_t(i)]) * f;
  }
};

const ToneTable& decodeTable() {
  static const ToneTable t(srgbDecode);
  return t;
}

const ToneTable& encodeTable() {
  // The encode curve is steep near 0: sample it on a square-root axis.
  static const ToneTable t([](double v) { return srgbEncode(v * v); });
  return t;
}

// ---- cube ----------------------------------------------------------------

// The cell of an n-sided RGBA cube holding (r, g, b): its first corner and
// the fractions along each axis.
struct CubeCell {
  static constexpr size_t sr = 4;
  size_t sg, sb;
  const float* p;
  float dr, dg, db;

  // Trilinear mix of channel c of the cell's eight corners.
  float mix(int c) const {
    const float c00 = p[c] + (p[sr + c] - p[c]) * dr;
    const float c10 = p[sg + c] + (p[sg + sr + c] - p[sg + c]) * dr;
    const float c01 = p[sb + c] + (p[sb + sr + c] - p[sb + c]) * dr;
    const float c11 = p[sb + sg + c] + (p[sb + sg + sr + c] - p[sb + sg + c]) * dr;
    const float c0 = c00 + (c10 - c00) * dg;
    const float c1 = c01 + (c11 - c01) * dg;
    return c0 + (c1 - c0) * db;
  }
};

inline CubeCell cubeCell(const float* cube, int n, float r, float g, float b) {
  const float scale = float(n - 1);
  const float fr = unit(r) * scale;
  const float fg = unit(g) * scale;
  const float fb = unit(b) * scale;
  const int ir = std::min(int(fr), n - 2);
  const int ig = std::min(int(fg), n - 2);
  const int ib = std::min(int(fb), n - 2);
  const size_t sg = size_t(n) * 4;
  const size_t sb = size_t(n) * size_t(n) * 4;
  return CubeCell{sg,
                  sb,
                  cube + size_t(ib) * sb + size_t(ig) * sg + size_t(ir) * CubeCell::sr,
                  fr - float(ir),
                  fg - float(ig),
                  fb - float(ib)};
}

inline void lookup(const float* cube, int n, float r, float g, float b, float out[3]) {
  const CubeCell cell = cubeCell(cube, n, r, g, b);
  for (int c = 0; c < 3; ++c) out[c] = cell.mix(c);
}

// The red output alone (grey cubes: mattes).
inline float lookupRed(const float* cube, int n, float r, float g, float b) {
  return cubeCell(cube, n, r, g, b).mix(0);
}

// ---- conversion ----------------------------------------------------------

SwsContext* floatScaler(int sw, int sh, AVPixelFormat sf, int dw, int dh, int flags) {
  thread_local SwsContextPtr context;
  SwsContext* c = sws_getCachedContext(context.release(), sw, sh, sf, dw, dh, AV_PIX_FMT_GBRPF32,
                                       flags, nullptr, nullptr, nullptr);
  context.reset(c);
  return c;
}

bool convert(const AVFrame* frame, FloatImage& out) {
  const AVPixelFormat source = swsWithoutJ(AVPixelFormat(frame->format));
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) return false;
  const bool reduces = out.width < frame->width || out.height < frame->height;
  const bool same = out.width == frame->width && out.height == frame->height;
  const int flags = same ? SWS_BILINEAR : reduces ? SWS_LANCZOS : SWS_BICUBIC;
  SwsContext* sws = floatScaler(frame->width, frame->height, source, out.width, out.height, flags);
  if (!sws) return false;
  const bool yuv =
      desc->nb_components >= 3 && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
  if (yuv) setYuvToRgb(sws, sourceColour(frame));
  // GBRP: green, blue, red planes.
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.rgb[1].data()),
                     reinterpret_cast<uint8_t*>(out.rgb[2].data()),
                     reinterpret_cast<uint8_t*>(out.rgb[0].data()), nullptr};
  const int stride = out.width * int(sizeof(float));
  const int dstStride[4] = {stride, stride, stride, 0};
  return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) ==
         out.height;
}

}  // namespace

FloatImage::FloatImage(int w, int h) : width(std::max(w, 0)), height(std::max(h, 0)) {
  for (auto& plane : rgb) plane.assign(pixels(), 0.0f);
}

FloatImage toFloat(const QImage& in) {
  if (in.isNull()) return {};
  const QImage image = in.format() == QImage::Format_ARGB32_Premultiplied
                           ? in
                           : in.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  FloatImage out(image.width(), image.height());
  bool opaque = true;
  for (int y = 0; y < image.height() && opaque; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) != 255) {
        opaque = false;
        break;
      }
  }
  if (!opaque) out.alpha.resize(out.pixels());
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const size_t row = size_t(y) * size_t(out.width);
    for (int x = 0; x < image.width(); ++x) {
      out.rgb[0][row + size_t(x)] = float(qRed(line[x])) / 255.0f;
      out.rgb[1][row + size_t(x)] = float(qGreen(line[x])) / 255.0f;
      out.rgb[2][row + size_t(x)] = float(qBlue(line[x])) / 255.0f;
      if (!opaque) out.alpha[row + size_t(x)] = float(qAlpha(line[x])) / 255.0f;
    }
  }
  return out;
}

FloatImage toFloat(const VideoFrame& v, QSize size) {
  if (!v.frame) {
    if (v.image.isNull()) return {};
    QImage image = v.image;
    if (!size.isEmpty() && size != image.size())
      image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return toFloat(image);
  }
  const AVFrame* frame = v.frame.get();
  if (frame->width <= 0 || frame->height <= 0) return {};
  if (size.isEmpty()) size = QSize(frame->width, frame->height);
  FloatImage out(size.width(), size.height());
  if (out.isNull() || !convert(frame, out)) return {};
  return out;
}

QImage toWorkingImage(const FloatImage& im) {
  if (im.isNull()) return {};
  QImage out(im.width, im.height, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  const float* r = im.rgb[0].data();
  const float* g = im.rgb[1].data();
  const float* b = im.rgb[2].data();
  const float* a = im.alpha.empty() ? nullptr : im.alpha.data();
  uchar* bits = out.bits();
  const qsizetype bpl = out.bytesPerLine();
  const int w = im.width;
  forPieces(size_t(im.height), [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bpl);
      const size_t row = y * size_t(w);
      for (int x = 0; x < w; ++x) {
        const size_t i = row + size_t(x);
        const float al = a ? unit(a[i]) : 1.0f;
        auto q = [&](float c) { return int(std::min(unit(c), al) * 255.0f + 0.5f); };
        line[x] = qRgba(q(r[i]), q(g[i]), q(b[i]), int(al * 255.0f + 0.5f));
      }
    }
  });
  return out;
}

void applyCube(FloatImage& image, const float* cube, int size) {
  if (!cube || size < 2) return;
  perPixel(image, [&](float& r, float& g, float& b) {
    float out[3];
    lookup(cube, size, r, g, b, out);
    r = out[0];
    g = out[1];
    b = out[2];
  });
}

std::vector<float> cubePlane(const FloatImage& im, const float* cube, int size) {
  std::vector<float> out = takePlane(im.pixels());
  if (!cube || size < 2) {
    std::fill(out.begin(), out.end(), 0.0f);
    return out;
  }
  const float* r = im.rgb[0].data();
  const float* g = im.rgb[1].data();
  const float* b = im.rgb[2].data();
  const float* a = im.alpha.empty() ? nullptr : im.alpha.data();
  forPieces(im.pixels(), [&](size_t from, size_t to) {
    if (!a) {
      for (size_t i = from; i < to; ++i) out[i] = lookupRed(cube, size, r[i], g[i], b[i]);
      return;
    }
    for (size_t i = from; i < to; ++i) {
      const float al = a[i];
      out[i] = al > 0 ? lookupRed(cube, size, r[i] / al, g[i] / al, b[i] / al) : 0.0f;
    }
  });
  return out;
}

void applyCube(QImage& image, const float* cube, int size) {
  if (!cube || size < 2 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
  uchar* bits = image.bits();
  const qsizetype bpl = image.bytesPerLine();
  const int w = image.width();
  auto out = [](float v) { return int(unit(v) * 255.0f + 0.5f); };
  forEachRows(image.height(), w, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bpl);
      for (int x = 0; x < w; ++x) {
        const QRgb p = line[x];
        const int a = qAlpha(p);
        if (a == 0) continue;
        const float k = 1.0f / float(a);  // premultiplied bytes over alpha: 0...1
        const CubeCell cell =
            cubeCell(cube, size, float(qRed(p)) * k, float(qGreen(p)) * k, float(qBlue(p)) * k);
        const float al = float(a) / 255.0f;
        const float ca = unit(cell.mix(3)) * al;
        auto channel = [&](int c) { return std::min(unit(cell.mix(c)) * al, ca); };
        line[x] = qRgba(out(channel(0)), out(channel(1)), out(channel(2)), out(ca));
      }
    }
  });
}

void srgbToLinear(FloatImage& image) {
  const ToneTable& t = decodeTable();
  perPixel(image, [&](float& r, float& g, float& b) {
    r = t(r);
    g = t(g);
    b = t(b);
  });
}

void linearToSrgb(FloatImage& image) {
  const ToneTable& t = encodeTable();
  auto encode = [&](float v) {
    if (v >= 0 && v <= 1) return t(std::sqrt(v));
    return std::isnan(v) ? 0.0f : float(srgbEncode(v));
  };
  perPixel(image, [&](float& r, float& g, float& b) {
    r = encode(r);
    g = encode(g);
    b = encode(b);
  });
}

void scale(FloatImage& image, float factor) {
  for (auto& plane : image.rgb) {
    float* p = plane.data();
    forPieces(plane.size(), [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) p[i] *= factor;
    });
  }
}

void applyMatrix(FloatImage& image, const std::array<double, 9>& md) {
  std::array<float, 9> m{};
  for (size_t i = 0; i < 9; ++i) m[i] = float(md[i]);
  float* r = image.rgb[0].data();
  float* g = image.rgb[1].data();
  float* b = image.rgb[2].data();
  forPieces(image.pixels(), [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const float x = r[i], y = g[i], z = b[i];
      r[i] = m[0] * x + m[1] * y + m[2] * z;
      g[i] = m[3] * x + m[4] * y + m[5] * z;
      b[i] = m[6] * x + m[7] * y + m[8] * z;
    }
  });
}

void polynomial(FloatImage& image, const std::array<double, 4>& cd) {
  const float c0 = float(cd[0]), c1 = float(cd[1]), c2 = float(cd[2]), c3 = float(cd[3]);
  auto f = [&](float x) { return c0 + x * (c1 + x * (c2 + x * c3)); };
  perPixel(image, [&](float& r, float& g, float& b) {
    r = f(r);
    g = f(g);
    b = f(b);
  });
}

void gammaPower(FloatImage& image, double power) {
  const float p = float(power);
  auto f = [&](float x) {
    const float v = std::pow(std::abs(x), p);
    return x < 0 ? -v : v;
  };
  perPixel(image, [&](float& r, float& g, float& b) {
    r = f(r);
    g = f(g);
    b = f(b);
  });
}

void colorControls(FloatImage& image, double saturation, double brightness, double contrast) {
  const float s = float(saturation), br = float(brightness), k = float(contrast);
  perPixel(image, [&](float& r, float& g, float& b) {
    const float y = 0.2125f * r + 0.7154f * g + 0.0721f * b;
    float c[3] = {y + (r - y) * s, y + (g - y) * s, y + (b - y) * s};
    for (float& v : c) v = (v + br - 0.5f) * k + 0.5f;
    r = c[0];
    g = c[1];
    b = c[2];
  });
}

void dissolve(FloatImage& image, const FloatImage& target, float t) {
  if (image.width != target.width || image.height != target.height) return;
  if (std::isnan(t)) t = 0;
  t = std::clamp(t, 0.0f, 1.0f);
  for (size_t c = 0; c < 3; ++c) {
    float* p = image.rgb[c].data();
    const float* q = target.rgb[c].data();
    forPieces(image.pixels(), [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) p[i] += (q[i] - p[i]) * t;
    });
  }
  if (!image.alpha.empty() || !target.alpha.empty()) {
    if (image.alpha.empty()) image.alpha.assign(image.pixels(), 1.0f);
    for (size_t i = 0; i < image.pixels(); ++i) {
      const float ta = target.alpha.empty() ? 1.0f : target.alpha[i];
      image.alpha[i] += (ta - image.alpha[i]) * t;
    }
  }
}

void blendWithMask(FloatImage& image, const FloatImage& background,
                   const std::vector<float>& mask) {
  if (image.width != background.width || image.height != background.height ||
      mask.size() != image.pixels())
    return;
  for (size_t c = 0; c < 3; ++c) {
    float* p = image.rgb[c].data();
    const float* q = background.rgb[c].data();
    const float* m = mask.data();
    forPieces(image.pixels(), [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) p[i] = q[i] + (p[i] - q[i]) * unit(m[i]);
    });
  }
}

void scalePlane(std::vector<float>& plane, float factor) {
  for (float& v : plane) v *= factor;
}

void multiplyPlane(std::vector<float>& plane, const std::vector<float>& other) {
  if (plane.size() != other.size()) return;
  for (size_t i = 0; i < plane.size(); ++i) plane[i] *= other[i];
}

void gaussianBlur(std::vector<float>& plane, int width, int height, double radius) {
  if (!(radius > 0) || width <= 0 || height <= 0 || plane.size() != size_t(width) * height) return;
  const CvModule::Runtime* cv = CvModule::runtime();
  if (!cv) return;
  using CvModule::Kind;
  using CvModule::Sampling;
  const CvModule::Buffer m{plane.data(), width, height, size_t(width) * sizeof(float),
                           Kind::grey32f};
  // Working pictures kept per thread (see takePlane).
  thread_local CvModule::Scratch whole, small, big;
  const int f = std::min(kMaxBlurReduction, int(radius / 3));
  if (f < 2 || width < 2 * f || height < 2 * f) {
    const CvModule::Buffer& blurred = big.fit(width, height, Kind::grey32f);
    cv->blur(m, blurred, radius, 0, height);
    std::copy_n(static_cast<const float*>(blurred.data), plane.size(), plane.data());
    return;
  }
  // Reduced by f (area average over whole cells, the edge repeated to
  // fill the last ones), blurred, enlarged bilinearly. The average adds a
  // variance of (f² − 1) / 12 and the enlargement f² / 6 (full-size
  // pixels²); the blur on the small picture makes up the rest.
  const int sw = (width + f - 1) / f;
  const int sh = (height + f - 1) / f;
  const bool exact = sw * f == width && sh * f == height;
  if (!exact) cv->padEdges(m, whole.fit(sw * f, sh * f, Kind::grey32f), 0, 0);
  const CvModule::Buffer& reduced = small.fit(sw, sh, Kind::grey32f);
  cv->resize(exact ? m : whole.buffer(), reduced, Sampling::area);
  const double added = (double(f) * f - 1) / 12 + double(f) * f / 6;
  const double rest = std::sqrt(radius * radius - added) / f;
  cv->blur(reduced, reduced, rest, 0, sh);
  if (exact) {
    cv->resize(reduced, m, Sampling::linear);  // into the plane itself
  } else {
    const CvModule::Buffer& enlarged = big.fit(sw * f, sh * f, Kind::grey32f);
    cv->resize(reduced, enlarged, Sampling::linear);
    for (int y = 0; y < height; ++y)
      std::copy_n(reinterpret_cast<const float*>(enlarged.row(y)), size_t(width),
                  reinterpret_cast<float*>(m.row(y)));
  }
}

void gaussianBlur(const std::vector<std::vector<float>*>& planes, int width, int height,
                  double radius) {
  if (!(radius > 0)) return;
  forEachPlane(planes.size(), [&](size_t i) { gaussianBlur(*planes[i], width, height, radius); });
}

void gaussianBlur(FloatImage& image, double radius) {
  std::vector<std::vector<float>*> planes = {&image.rgb[0], &image.rgb[1], &image.rgb[2]};
  if (!image.alpha.empty()) planes.push_back(&image.alpha);
  gaussianBlur(planes, image.width, image.height, radius);
}

void dilate(std::vector<float>& plane, int width, int height, double radius) {
  if (!(radius >= 0.5) || width <= 0 || height <= 0 || plane.size() != size_t(width) * height)
    return;
  if (const CvModule::Runtime* cv = CvModule::runtime())
    cv->dilate(
        {plane.data(), width, height, size_t(width) * sizeof(float), CvModule::Kind::grey32f},
        int(std::lround(radius)));
}

void forEachPiece(size_t count, const std::function<void(size_t, size_t)>& fn) {
  forPieces(count, fn);
}

void forEachRows(int rows, int width, const std::function<void(size_t, size_t)>& fn) {
  if (rows <= 0) return;
  const size_t perPiece = std::max<size_t>(1, 16384 / size_t(std::max(width, 1)));
  forPieces(size_t(rows), fn, perPiece);
}

void applyCurves(FloatImage& image, const float* table, int samples) {
  if (!table || samples < 2) return;
  const float top = float(samples - 1);
  auto read = [&](float v, int channel) {
    const float x = unit(v) * top;
    const int i = std::min(int(x), samples - 2);
    const float f = x - float(i);
    const float a = table[size_t(i) * 3 + size_t(channel)];
    const float b = table[size_t(i + 1) * 3 + size_t(channel)];
    return a + (b - a) * f;
  };
  perPixel(image, [&](float& r, float& g, float& b) {
    r = read(r, 0);
    g = read(g, 1);
    b = read(b, 2);
  });
}

void scaleAboutCentre(const std::vector<float>& source, std::vector<float>& target, int width,
                      int height, double factor) {
  if (width <= 0 || height <= 0 || source.size() != size_t(width) * height || !(factor > 0)) return;
  target.resize(source.size());
  // Pixel centres at half-integers: x' = c + (x − c) × factor with c = w / 2.
  const double cx = width / 2.0 - 0.5;
  const double cy = height / 2.0 - 0.5;
  const double m[6] = {factor, 0, cx - cx * factor, 0, factor, cy - cy * factor};
  const size_t stride = size_t(width) * sizeof(float);
  const CvModule::Runtime* cv = CvModule::runtime();
  if (!cv) {
    // Without the kernels' module the resampling is the same lookup, row by
    // row (Pixels::CentreScale gives warpAffine's values).
    const Pixels::CentreScale scale(width, height, factor);
    for (int y = 0; y < height; ++y)
      scale.row(source.data(), y, 0, width, target.data() + size_t(y) * width);
    return;
  }
  cv->warpAffine(
      {const_cast<float*>(source.data()), width, height, stride, CvModule::Kind::grey32f},
      {target.data(), width, height, stride, CvModule::Kind::grey32f}, m);
}

namespace {

constexpr size_t kMaxSpares = 8;

std::vector<std::vector<float>>& spares() {
  thread_local std::vector<std::vector<float>> planes;
  return planes;
}

}  // namespace

std::vector<float> takePlane(size_t size) {
  std::vector<std::vector<float>>& list = spares();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->capacity() >= size) {
      std::vector<float> plane = std::move(*it);
      list.erase(it);
      plane.resize(size);
      return plane;
    }
  return std::vector<float>(size);
}

void givePlane(std::vector<float>&& plane) {
  std::vector<std::vector<float>>& list = spares();
  if (plane.capacity() == 0 || list.size() >= kMaxSpares) return;
  list.push_back(std::move(plane));
}

ScratchImage::ScratchImage(const FloatImage& image) {
  image_.width = image.width;
  image_.height = image.height;
  for (size_t c = 0; c < 3; ++c) {
    image_.rgb[c] = takePlane(image.rgb[c].size());
    std::copy(image.rgb[c].begin(), image.rgb[c].end(), image_.rgb[c].begin());
  }
  if (!image.alpha.empty()) {
    image_.alpha = takePlane(image.alpha.size());
    std::copy(image.alpha.begin(), image.alpha.end(), image_.alpha.begin());
  }
}

ScratchImage::~ScratchImage() {
  for (auto& plane : image_.rgb) givePlane(std::move(plane));
  givePlane(std::move(image_.alpha));
}

std::vector<float> greyPlane(const QImage& image, QSize size) {
  std::vector<float> out(size_t(std::max(0, size.width())) * size_t(std::max(0, size.height())),
                         0.0f);
  if (image.isNull() || out.empty()) return out;
  QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  if (grey.size() != size)
    grey = grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (int y = 0; y < size.height(); ++y) {
    const uchar* line = grey.constScanLine(y);
    for (int x = 0; x < size.width(); ++x)
      out[size_t(y) * size_t(size.width()) + size_t(x)] = float(line[x]) / 255.0f;
  }
  return out;
}

}  // namespace Pixels
