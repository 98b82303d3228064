#include "Platform/Image/RasterKernels.h"

#include "Platform/Image/CvModule.h"
#include "Platform/Image/FloatImage.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__clang__)
#include <immintrin.h>
#endif

namespace RasterKernels {
namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

using CvModule::Buffer;
using CvModule::Kind;
using CvModule::Sampling;
using CvModule::Scratch;

Buffer wrap(QImage& image) {
  return {image.bits(), image.width(), image.height(), size_t(image.bytesPerLine()), Kind::rgba8};
}
// The picture's pixels as a buffer for reading only.
Buffer wrapConst(const QImage& image) {
  return {const_cast<uchar*>(image.constBits()), image.width(), image.height(),
          size_t(image.bytesPerLine()), Kind::rgba8};
}
Buffer wrap(std::vector<float>& rgba, int width, int height) {
  return {rgba.data(), width, height, size_t(width) * 4 * sizeof(float), Kind::rgba32f};
}

// The whole of `b` blurred in place.
void blurWhole(const CvModule::Runtime& cv, const Buffer& b, double sigma) {
  cv.blur(b, b, sigma, 0, b.height);
}

}  // namespace

void gaussianBlur(QImage& image, double radius) {
  if (!(radius > 0.1) || image.isNull() || image.format() != kFormat) return;
  if (const CvModule::Runtime* cv = CvModule::runtime())
    blurWhole(*cv, wrap(image), sigmaForRadius(radius));
}

void gaussianBlur(std::vector<float>& rgba, int width, int height, double radius) {
  if (!(radius > 0.1) || width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4)
    return;
  if (const CvModule::Runtime* cv = CvModule::runtime())
    blurWhole(*cv, wrap(rgba, width, height), sigmaForRadius(radius));
}

QImage blurredWithMargin(const QImage& in, double radius, int pad) {
  if (in.isNull()) return {};
  QImage image = in.format() == kFormat ? in : in.convertToFormat(kFormat);
  pad = std::max(pad, 0);
  QImage out(image.width() + 2 * pad, image.height() + 2 * pad, kFormat);
  if (out.isNull()) return {};
  const CvModule::Runtime* cv = CvModule::runtime();
  if (!cv) return {};
  cv->padEdges(wrapConst(image), wrap(out), pad, pad);
  gaussianBlur(out, radius);
  return out;
}

QImage areaReduced(const QImage& in, QSize size) {
  if (in.isNull() || size.isEmpty() || size.width() > in.width() || size.height() > in.height())
    return {};
  const QImage image = in.format() == kFormat ? in : in.convertToFormat(kFormat);
  if (size == image.size()) return image;
  QImage out(size, kFormat);
  if (out.isNull()) return {};
  const CvModule::Runtime* cv = CvModule::runtime();
  if (!cv) return {};
  cv->resize(wrapConst(image), wrap(out), Sampling::area);
  return out;
}

void dilate(QImage& image, double radius) {
  if (!(radius >= 0.5) || image.isNull() || image.format() != kFormat) return;
  if (const CvModule::Runtime* cv = CvModule::runtime())
    cv->dilate(wrap(image), int(std::lround(radius)));
}

void dilate(std::vector<float>& rgba, int width, int height, double radius) {
  if (!(radius >= 0.5) || width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4)
    return;
  if (const CvModule::Runtime* cv = CvModule::runtime())
    cv->dilate(wrap(rgba, width, height), int(std::lround(radius)));
}

void multiplyByAlpha(QImage& image, const QImage& mask, bool invert) {
  if (image.isNull() || image.size() != mask.size() || image.format() != kFormat ||
      mask.format() != kFormat)
    return;
  for (int y = 0; y < image.height(); ++y) {
    auto* p = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      uint32_t a = m[x] >> 24;
      if (invert) a = 255 - a;
      if (a == 255) continue;
      if (a == 0) {
        p[x] = 0;
        continue;
      }
      const uint32_t v = p[x];
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (v >> shift) & 0xff;
        out |= ((c * a + 127) / 255) << shift;
      }
      p[x] = out;
    }
  }
}

void dissolve(QImage& image, const QImage& target, double t) {
  if (image.isNull() || image.size() != target.size() || image.format() != kFormat ||
      target.format() != kFormat)
    return;
  if (std::isnan(t)) t = 0;
  const uint32_t w = uint32_t(std::lround(std::clamp(t, 0.0, 1.0) * 256));
  const uint32_t keep = 256 - w;
  for (int y = 0; y < image.height(); ++y) {
    uchar* a = image.scanLine(y);
    const uchar* b = target.constScanLine(y);
    const int n = image.width() * 4;
    for (int i = 0; i < n; ++i) a[i] = uchar((a[i] * keep + b[i] * w + 128) >> 8);
  }
}

PictureSum::PictureSum(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      sum_(size_t(width_) * height_ * 4, 0) {}

void PictureSum::add(const QImage& image) {
  ++count_;
  if (image.width() != width_ || image.height() != height_ || image.format() != kFormat) return;
  uint32_t* s = sum_.data();
  for (int y = 0; y < height_; ++y) {
    const uchar* row = image.constScanLine(y);
    for (int i = 0; i < width_ * 4; ++i) s[i] += row[i];
    s += size_t(width_) * 4;
  }
}

QImage PictureSum::averaged(int divisor) const {
  QImage out(width_, height_, kFormat);
  if (out.isNull()) return out;
  divisor = std::max(divisor, 1);
  const uint32_t* s = sum_.data();
  for (int y = 0; y < height_; ++y) {
    uchar* row = out.scanLine(y);
    for (int i = 0; i < width_ * 4; ++i)
      row[i] = uchar(std::min<uint32_t>(255, (s[i] + uint32_t(divisor) / 2) / uint32_t(divisor)));
    s += size_t(width_) * 4;
  }
  return out;
}

}  // namespace RasterKernels

// ---- surface finish ------------------------------------------------------

namespace RasterKernels {
namespace {

// The soft-light blend of a grey source s over a backdrop b, both 0…255,
// as a table: softLight()[s * 256 + b].
const std::vector<uint8_t>& softLight() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256);
    for (int s = 0; s < 256; ++s)
      for (int b = 0; b < 256; ++b) {
        const double cs = s / 255.0;
        const double cb = b / 255.0;
        double out;
        if (cs <= 0.5) {
          out = cb - (1 - 2 * cs) * cb * (1 - cb);
        } else {
          const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
          out = cb + (2 * cs - 1) * (d - cb);
        }
        t[size_t(s) * 256 + size_t(b)] = uint8_t(std::clamp(std::lround(out * 255), 0L, 255L));
      }
    return t;
  }();
  return table;
}

// One pixel of the glow: `line` (bytes B, G, R, A) plus `add` × k / 256,
// each channel limited to 255 and colour to alpha.
inline void glowPixel(uchar* line, const uchar* add, int k) {
  const int a = std::min(255, line[3] + ((add[3] * k + 128) >> 8));
  for (int c = 0; c < 3; ++c) line[c] = uchar(std::min(a, line[c] + ((add[c] * k + 128) >> 8)));
  line[3] = uchar(a);
}

// The weights of one grain pass: the mix t in 256ths and as a float, and
// the soft-light table.
struct GrainMix {
  int t;
  float tf;
  const uint8_t* soft;
};

// One pixel of the grain: `p` with grain level `s`.
inline QRgb grainPixel(QRgb p, uint8_t s, const GrainMix& m) {
  const int a = qAlpha(p);
  if (a == 0) return p;
  const int t = m.t;
  const float tf = m.tf;
  const uint8_t* row = m.soft + size_t(s) * 256;
  if (a == 255) {
    auto c = [&](int v) { return v + (((int(row[v]) - v) * t + 128) >> 8); };
    return qRgba(c(qRed(p)), c(qGreen(p)), c(qBlue(p)), 255);
  }
  // Partial coverage: the soft-light picture is opaque, so over a
  // backdrop of alpha aF it is (1 − aF) s + aF B(b, s); the mix with
  // the image follows, then the image's alpha confines it.
  const float af = float(a) / 255.0f;
  const float grey = float(s) / 255.0f;
  auto c = [&](int v) {
    const int b = std::min(255, (v * 255 + a / 2) / a);
    const float textured = (1 - af) * grey + af * float(row[b]) / 255.0f;
    const float mixed = float(v) / 255.0f * (1 - tf) + textured * tf;
    return int(std::lround(mixed * af * 255.0f));
  };
  const float alpha = (af * (1 - tf) + tf) * af;
  const int outA = int(std::lround(alpha * 255.0f));
  return qRgba(std::min(c(qRed(p)), outA), std::min(c(qGreen(p)), outA),
               std::min(c(qBlue(p)), outA), outA);
}

// glowPixel over `count` pixels, two at a time in SSE2 (the same sums in
// 16-bit lanes: the scaled glow is at most 255, a channel sum at most 510).
void glowRowSse2(uchar* line, const uchar* add, int count, int k) {
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(short(k));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i full = _mm_set1_epi16(255);
  auto two = [&](__m128i l, __m128i g) {
    const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, factor), half), 8);
    const __m128i sum = _mm_add_epi16(l, scaled);
    // Each pixel's alpha (word 3 of its half) in all four of its words.
    const __m128i alpha =
        _mm_min_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(sum, 0xFF), 0xFF), full);
    return _mm_min_epi16(sum, alpha);
  };
  for (; i + 4 <= count; i += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i * 4));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i * 4));
    const __m128i low = two(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(g, zero));
    const __m128i high = two(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(g, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i * 4), _mm_packus_epi16(low, high));
  }
#endif
  for (i *= 4; i < count * 4; i += 4) {
    const int a = std::min(255, line[i + 3] + ((add[i + 3] * k + 128) >> 8));
    const int b = std::min(a, line[i] + ((add[i] * k + 128) >> 8));
    const int g = std::min(a, line[i + 1] + ((add[i + 1] * k + 128) >> 8));
    const int r = std::min(a, line[i + 2] + ((add[i + 2] * k + 128) >> 8));
    line[i] = uchar(b);
    line[i + 1] = uchar(g);
    line[i + 2] = uchar(r);
    line[i + 3] = uchar(a);
  }
}

// The calling thread's blurred picture of the glow being drawn.
Scratch& bloomGlow() {
  thread_local Scratch glow;
  return glow;
}

#if defined(__x86_64__) && defined(__clang__)
bool gathers() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// The opaque pixels of `line` from `from` under grain levels `noise`, by
// the table `byLevel` (level × 256 + channel value; readable three bytes
// past its end), eight at a time while all eight are opaque. Returns the
// first pixel not done: the end, or a group of eight that is not all
// opaque (or too few left).
[[gnu::target("avx2")]] int opaqueRunsAvx2(QRgb* line, const uint8_t* noise, int from, int to,
                                           const uint8_t* byLevel) {
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
  const auto* table = reinterpret_cast<const int*>(byLevel);
  int x = from;
  for (; x + 8 <= to; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(p, opaque), opaque)) != -1) break;
    const __m256i level = _mm256_slli_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(noise + x))), 8);
    const __m256i b = _mm256_and_si256(p, byte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byte);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), byte);
    const __m256i nb =
        _mm256_and_si256(_mm256_i32gather_epi32(table, _mm256_add_epi32(level, b), 1), byte);
    const __m256i ng =
        _mm256_and_si256(_mm256_i32gather_epi32(table, _mm256_add_epi32(level, g), 1), byte);
    const __m256i nr =
        _mm256_and_si256(_mm256_i32gather_epi32(table, _mm256_add_epi32(level, r), 1), byte);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(opaque, _mm256_slli_epi32(nr, 16)),
                                        _mm256_or_si256(_mm256_slli_epi32(ng, 8), nb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), out);
  }
  return x;
}

// glowRowSse2's sums eight pixels at a time in AVX2 (each 128-bit half
// unpacked, mixed and packed as the SSE2 loop does), the rest by it.
[[gnu::target("avx2")]] inline __m256i glowWords(__m256i l, __m256i g, __m256i factor) {
  const __m256i scaled =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g, factor), _mm256_set1_epi16(128)), 8);
  const __m256i sum = _mm256_add_epi16(l, scaled);
  const __m256i alpha = _mm256_min_epi16(
      _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sum, 0xFF), 0xFF), _mm256_set1_epi16(255));
  return _mm256_min_epi16(sum, alpha);
}

[[gnu::target("avx2")]] void glowRowAvx2(uchar* line, const uchar* add, int count, int k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i factor = _mm256_set1_epi16(short(k));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i * 4));
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(add + i * 4));
    const __m256i low =
        glowWords(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(g, zero), factor);
    const __m256i high =
        glowWords(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(g, zero), factor);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i * 4), _mm256_packus_epi16(low, high));
  }
  glowRowSse2(line + i * 4, add + i * 4, count - i, k);
}

void glowRow(uchar* line, const uchar* add, int count, int k) {
  if (gathers())
    glowRowAvx2(line, add, count, k);
  else
    glowRowSse2(line, add, count, k);
}
#else
bool gathers() { return false; }
int opaqueRunsAvx2(QRgb*, const uint8_t*, int from, int, const uint8_t*) { return from; }
void glowRow(uchar* line, const uchar* add, int count, int k) { glowRowSse2(line, add, count, k); }
#endif

// `src` reduced by the whole factor `f` into `dst` by area averages. Where
// the sides are multiples of f it is halved once for each factor of two
// in f and reduced by the odd rest in one step: the same means within a
// code value of one step by f, at a fifth of its time (a 1080p frame by 8
// on two cores: 2.8 ms in one step, 0.6 ms in three halvings).
const Buffer& areaReducedBy(const CvModule::Runtime& cv, const Buffer& src, Scratch& dst, int f) {
  const int toWidth = (src.width + f - 1) / f;
  const int toHeight = (src.height + f - 1) / f;
  if (src.width % f != 0 || src.height % f != 0 || f % 2 != 0) {
    cv.resize(src, dst.fit(toWidth, toHeight, src.kind), Sampling::area);
    return dst.buffer();
  }
  thread_local Scratch halves[2];
  Buffer from = src;
  int which = 0;
  for (; f % 2 == 0; f /= 2, which ^= 1) {
    Scratch& half = f == 2 ? dst : halves[which];
    cv.resize(from, half.fit(from.width / 2, from.height / 2, src.kind), Sampling::area);
    from = half.buffer();
  }
  if (f > 1) cv.resize(from, dst.fit(toWidth, toHeight, src.kind), Sampling::area);
  return dst.buffer();
}

// Fills every pixel of `image` outside `keep` with `value`.
void fillOutside(QImage& image, const QRect& keep, QRgb value) {
  const int width = image.width();
  uchar* bits = image.bits();
  const qsizetype bpl = image.bytesPerLine();
  Pixels::forEachRows(image.height(), width, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bpl);
      if (keep.isEmpty() || int(y) < keep.top() || int(y) > keep.bottom()) {
        std::fill(line, line + width, value);
        continue;
      }
      std::fill(line, line + keep.left(), value);
      std::fill(line + keep.right() + 1, line + width, value);
    }
  });
}

inline uint8_t noiseAt(int x, int y) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ (uint32_t(y) + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return uint8_t(h >> 24);
}

// grainNoise(x0 + i, y) for i in [0, count). The same loop built for AVX2
// (eight 32-bit multiplies at a time) runs where the processor has it.
void noiseRowBase(uint8_t* out, int x0, int count, int y) {
  for (int i = 0; i < count; ++i) out[i] = noiseAt(x0 + i, y);
}
#if defined(__x86_64__) && defined(__clang__)
[[gnu::target("avx2")]] void noiseRowAvx2(uint8_t* out, int x0, int count, int y) {
  for (int i = 0; i < count; ++i) out[i] = noiseAt(x0 + i, y);
}
void noiseRow(uint8_t* out, int x0, int count, int y) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    noiseRowAvx2(out, x0, count, y);
  else
    noiseRowBase(out, x0, count, y);
}
#else
void noiseRow(uint8_t* out, int x0, int count, int y) { noiseRowBase(out, x0, count, y); }
#endif

}  // namespace

uint8_t grainNoise(int x, int y) { return noiseAt(x, y); }

void bloom(QImage& image, double radius, double intensity) {
  if (!(radius > 0.1) || !(intensity > 0) || image.isNull() || image.format() != kFormat) return;
  const CvModule::Runtime* cv = CvModule::runtime();
  if (!cv) return;
  const int width = image.width();
  const int height = image.height();
  const Buffer m = wrap(image);
  // Working pictures kept per thread: a fresh frame-sized buffer costs its
  // page faults every frame.
  thread_local Scratch blurred, small;
  const int f = std::min(8, int(radius / 3));
  if (f < 2 || width < 2 * f || height < 2 * f) {
    cv->blur(m, blurred.fit(width, height, Kind::rgba8), radius, 0, height);
  } else {
    // Variance added by the area average (f² − 1) / 12 and by the bilinear
    // enlargement f² / 6, in full-size pixels².
    const Buffer& reduced = areaReducedBy(*cv, m, small, f);
    const double added = (double(f) * f - 1) / 12 + double(f) * f / 6;
    const double rest = std::sqrt(std::max(radius * radius - added, 0.01)) / f;
    blurWhole(*cv, reduced, rest);
    cv->resize(reduced, blurred.fit(width, height, Kind::rgba8), Sampling::linear);
  }
  const int k = int(std::lround(std::min(intensity, 1.0) * 256));
  const Buffer& glow = blurred.buffer();  // this thread's buffer, read by the band workers
  Pixels::forEachRows(height, width, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      uchar* line = m.row(int(y));
      const uchar* add = glow.row(int(y));
      for (int x = 0; x < width * 4; x += 4) glowPixel(line + x, add + x, k);
    }
  });
}

void grain(QImage& image, double mix, double shiftX, double shiftY) {
  grain(image, mix, shiftX, shiftY, Uniform{image.rect(), 0});
}

namespace {

// One grain pass over a picture that is `parts.outside` beyond
// `parts.inside`, row by row.
class GrainPass {
 public:
  GrainPass(double mix, double shiftX, double shiftY, const Uniform& parts, QRect bounds)
      : width_(bounds.width()),
        inside_(parts.inside.intersected(bounds)),
        ox_(int(std::floor(shiftX))),  // x is whole: floor(x + shift) = x + floor(shift)
        shiftY_(shiftY),
        plain_(qAlpha(parts.outside) == 0) {
    const int t = int(std::lround(std::clamp(mix, 0.0, 1.0) * 256));  // 0…256
    m_ = GrainMix{t, float(t) / 256.0f, softLight().data()};
    // Opaque pixels, the common case, by table: opaque[s * 256 + v] is the
    // channel value v under grain level s (the same sum grainPixel makes).
    // The calling thread's table, read by the row workers while it waits.
    thread_local std::vector<uint8_t> opaque(256 * 256 + 3);  // + 3: gathers read 4 bytes
    thread_local int opaqueFor = -1;
    if (opaqueFor != t) {
      for (int level = 0; level < 256; ++level)
        for (int v = 0; v < 256; ++v)
          opaque[size_t(level) * 256 + size_t(v)] =
              uint8_t(v + (((int(m_.soft[size_t(level) * 256 + size_t(v)]) - v) * t + 128) >> 8));
      opaqueFor = t;
    }
    byLevel_ = opaque.data();
    // The 256 outcomes over the one value outside; none over transparency.
    if (!plain_)
      for (int level = 0; level < 256; ++level)
        table_[level] = grainPixel(parts.outside, uint8_t(level), m_);
  }

  // Row `y`; `noise` holds the row's width.
  void row(QRgb* line, int y, uint8_t* noise) const {
    const bool crosses = !inside_.isEmpty() && y >= inside_.top() && y <= inside_.bottom();
    if (plain_ && !crosses) return;
    const int ny = int(std::floor(double(y) + shiftY_));
    // Levels of the row first, in a loop the compiler vectorises.
    noiseRow(noise, ox_, width_, ny);
    if (!plain_) {
      // The table where the frame is the one value.
      const int skipFrom = crosses ? inside_.left() : width_;
      const int skipTo = crosses ? inside_.right() + 1 : width_;
      for (int x = 0; x < skipFrom; ++x) line[x] = table_[noise[x]];
      for (int x = skipTo; x < width_; ++x) line[x] = table_[noise[x]];
    }
    if (!crosses) return;
    int x = inside_.left();
    // Runs of eight opaque pixels through AVX2 gathers where there are.
    if (gathers()) x = opaqueRunsAvx2(line, noise, x, inside_.right() + 1, byLevel_);
    for (; x <= inside_.right(); ++x) {
      const QRgb p = line[x];
      const uint32_t a = p >> 24;
      if (a == 0) continue;
      const uint8_t level = noise[x];
      if (a == 255) {
        const uint8_t* r = byLevel_ + size_t(level) * 256;
        line[x] = 0xff000000u | uint32_t(r[(p >> 16) & 0xff]) << 16 |
                  uint32_t(r[(p >> 8) & 0xff]) << 8 | r[p & 0xff];
        continue;
      }
      line[x] = grainPixel(p, level, m_);
    }
  }

 private:
  int width_;
  QRect inside_;
  int ox_;
  double shiftY_;
  bool plain_;
  GrainMix m_{};
  const uint8_t* byLevel_ = nullptr;
  QRgb table_[256] = {};
};

}  // namespace

void grain(QImage& image, double mix, double shiftX, double shiftY, const Uniform& parts) {
  if (image.isNull() || image.format() != kFormat) return;
  const GrainPass pass(mix, shiftX, shiftY, parts, image.rect());
  uchar* bits = image.bits();
  const qsizetype bpl = image.bytesPerLine();
  Pixels::forEachRows(image.height(), image.width(), [&](size_t from, size_t to) {
    std::vector<uint8_t> noise(static_cast<size_t>(image.width()));
    for (size_t y = from; y < to; ++y)
      pass.row(reinterpret_cast<QRgb*>(bits + qsizetype(y) * bpl), int(y), noise.data());
  });
}

Uniform bloom(QImage& image, double radius, double intensity, const Uniform& parts,
              const GrainAfter* then) {
  if (image.isNull() || image.format() != kFormat) return parts;
  if (!(radius > 0.1) || !(intensity > 0)) {
    if (then) grain(image, then->mix, then->shiftX, then->shiftY, parts);
    return parts;
  }
  const CvModule::Runtime* cv = CvModule::runtime();
  if (!cv) {
    // No glow without the kernels' module; the grain needs none.
    if (then) grain(image, then->mix, then->shiftX, then->shiftY, parts);
    return parts;
  }
  const int width = image.width();
  const int height = image.height();
  const QRect whole = image.rect();
  const int k = int(std::lround(std::min(intensity, 1.0) * 256));
  // The glow of the one value: its blur is itself.
  QRgb outside = parts.outside;
  glowPixel(reinterpret_cast<uchar*>(&outside), reinterpret_cast<const uchar*>(&parts.outside), k);
  const int f = std::min(8, int(radius / 3));
  const bool reduced = !(f < 2 || width < 2 * f || height < 2 * f);
  if (reduced && (width % f != 0 || height % f != 0)) {
    bloom(image, radius, intensity);
    if (then) grain(image, then->mix, then->shiftX, then->shiftY);
    return {whole, 0};
  }
  const QRect inside = parts.inside.intersected(whole);
  QRect region;  // what the blur covers: the drawn part grown by its reach
  double rest = radius;
  if (!inside.isEmpty()) {
    if (!reduced) {
      // OpenCV's kernel for 8 bits reaches 3σ (rounded) from its centre.
      const int pad = int(std::ceil(3 * radius)) + 3;
      region = inside.adjusted(-pad, -pad, pad, pad).intersected(whole);
    } else {
      const double added = (double(f) * f - 1) / 12 + double(f) * f / 6;
      rest = std::sqrt(std::max(radius * radius - added, 0.01)) / f;
      // In reduced pixels: the small kernel's reach, one more for the
      // enlargement's neighbour and one to spare.
      const int pad = int(std::ceil(3 * rest)) + 4;
      const int x0 = std::max(0, inside.left() / f - pad);
      const int y0 = std::max(0, inside.top() / f - pad);
      const int x1 = std::min(width / f, inside.right() / f + 1 + pad);
      const int y1 = std::min(height / f, inside.bottom() / f + 1 + pad);
      region = QRect(x0 * f, y0 * f, (x1 - x0) * f, (y1 - y0) * f);
    }
  }
  if (!region.isEmpty()) {
    thread_local Scratch copied, small;
    Scratch& blurred = bloomGlow();
    const Buffer m = wrap(image);
    Buffer part = m;
    if (region != whole) {
      const Buffer view = m.part(region.x(), region.y(), region.width(), region.height());
      // The area reduction reads only the region's pixels, so it takes the
      // region in place; the blur takes a copy of its own, whose edges are
      // the region's.
      if (reduced) {
        part = view;
      } else {
        const Buffer& copy = copied.fit(view.width, view.height, Kind::rgba8);
        for (int y = 0; y < view.height; ++y)
          std::copy_n(view.row(y), size_t(view.width) * 4, copy.row(y));
        part = copy;
      }
    }
    if (!reduced) {
      cv->blur(part, blurred.fit(part.width, part.height, Kind::rgba8), radius, 0, part.height);
    } else {
      const Buffer& smaller = areaReducedBy(*cv, part, small, f);
      blurWhole(*cv, smaller, rest);
      cv->resize(smaller, blurred.fit(part.width, part.height, Kind::rgba8), Sampling::linear);
    }
    if (!then) {
      uchar* bits = image.bits();
      const qsizetype bpl = image.bytesPerLine();
      const Buffer& glow = blurred.buffer();
      Pixels::forEachRows(region.height(), region.width(), [&](size_t from, size_t to) {
        for (size_t y = from; y < to; ++y) {
          uchar* line = bits + qsizetype(region.y() + int(y)) * bpl + qsizetype(region.x()) * 4;
          glowRow(line, glow.row(int(y)), region.width(), k);
        }
      });
    }
  }
  if (then) {
    // The glow and the grain in one pass over the rows; the grain writes
    // every pixel outside the region from the glowed value.
    const GrainPass pass(then->mix, then->shiftX, then->shiftY, Uniform{region, outside}, whole);
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const Buffer& glow = bloomGlow().buffer();
    Pixels::forEachRows(height, width, [&](size_t from, size_t to) {
      std::vector<uint8_t> noise(static_cast<size_t>(width));
      for (size_t y = from; y < to; ++y) {
        uchar* line = bits + qsizetype(y) * bpl;
        const int gy = int(y) - region.y();
        if (gy >= 0 && gy < region.height())
          glowRow(line + qsizetype(region.x()) * 4, glow.row(gy), region.width(), k);
        pass.row(reinterpret_cast<QRgb*>(line), int(y), noise.data());
      }
    });
  } else if (outside != parts.outside) {
    fillOutside(image, region, outside);
  }
  return {region, outside};
}

}  // namespace RasterKernels
