#include "Engine/Recreation/Lift.h"

#include "Engine/Recreation/PixelStudy.h"
#include "Platform/QorError.h"
#include "QorPixels/Raster.h"

#include <QBuffer>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Lift {

namespace {

// A pixel is background-like below this distance (a < 1).
constexpr int64_t kLikeSquared = 80 * 80;

// A whole-pixel figure of a placement, held where a cast stays defined.
qint64 wholePixels(double value) {
  if (!std::isfinite(value)) return 0;
  return qint64(std::trunc(std::clamp(value, -1e15, 1e15)));
}

// Rows are read as 32-bit words of their bytes.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the knock-out reads pixels as little-endian words");

// The squared distances of one row of 32-bit pixels from the background,
// each held at `like` (a channel apart by `like`'s root or more is never
// like the background, so each square is held before the sum, which then
// stays within 16 bits). `swizzled` reads Qt's 0xAARRGGBB words and writes
// each pixel to `out` as R, G, B, A bytes; otherwise the words are R, G, B,
// A bytes already and nothing is written.
void measureRow(const uint32_t* in, uint32_t* out, uint16_t* distance, int w,
                const QorPixels::RGB& background, uint16_t like, bool swizzled) {
  const int redShift = swizzled ? 16 : 0;
  const int blueShift = swizzled ? 0 : 16;
  const int root = int(std::lround(std::sqrt(double(like))));
  int x = 0;
#ifdef __SSE2__
  // Eight pixels a step, a channel at a time in the low 16 bits of each
  // 32-bit lane (the high halves stay zero throughout).
  const __m128i low8 = _mm_set1_epi32(0xFF);
  const __m128i r0 = _mm_set1_epi32(background.r);
  const __m128i g0 = _mm_set1_epi32(background.g);
  const __m128i b0 = _mm_set1_epi32(background.b);
  const __m128i cap = _mm_set1_epi32(root);
  const __m128i most = _mm_set1_epi32(like);
  const __m128i keep = _mm_set1_epi32(int(0xFF00FF00u));
  const __m128i zero = _mm_setzero_si128();
  const auto channel = [&](__m128i v, int shift, __m128i base) {
    const __m128i c = _mm_and_si128(_mm_srli_epi32(v, shift), low8);
    const __m128i d = _mm_sub_epi16(c, base);
    const __m128i apart = _mm_min_epi16(_mm_max_epi16(d, _mm_sub_epi16(zero, d)), cap);
    return _mm_mullo_epi16(apart, apart);
  };
  const auto four = [&](__m128i v) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(channel(v, redShift, r0), channel(v, 8, g0)),
                                      channel(v, blueShift, b0));
    return _mm_min_epi16(sum, most);
  };
  for (; x + 8 <= w; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(distance + x), _mm_packs_epi32(four(a), four(b)));
    if (swizzled) {
      const auto swap = [&](__m128i v) {
        return _mm_or_si128(_mm_and_si128(v, keep),
                            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low8),
                                         _mm_slli_epi32(_mm_and_si128(v, low8), 16)));
      };
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), swap(a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), swap(b));
    }
  }
#endif
  for (; x < w; ++x) {
    const uint32_t v = in[x];
    const auto square = [&](int shift, int base) {
      const int apart = std::min(std::abs(int((v >> shift) & 0xFF) - base), root);
      return apart * apart;
    };
    const int sum =
        square(redShift, background.r) + square(8, background.g) + square(blueShift, background.b);
    distance[x] = uint16_t(std::min(sum, int(like)));
    if (swizzled) out[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
  }
}

// The opacity of each background-like squared distance, (d − 28) / 52 held
// within 0…1, its alpha byte ⌊a × 255⌋, and a multiplier m with
// (v × m) >> 24 == ⌊v × a⌋ for every byte v, checked for all 256 of them;
// kInexact where neither candidate holds (those few scale in floating
// point). Colours scale by a: v × a never passes 255. Made once, shared by
// every knock-out.
struct Scaling {
  static constexpr uint32_t kInexact = 0xFFFFFFFFu;
  std::vector<double> opacity;
  std::vector<uint8_t> alpha;
  std::vector<uint32_t> multiplier;
};

const Scaling& scalingByDistance() {
  static const Scaling scaling = [] {
    Scaling made;
    const size_t n = size_t(kLikeSquared);
    made.opacity.resize(n);
    made.alpha.resize(n);
    made.multiplier.assign(n, Scaling::kInexact);
    for (size_t squared = 0; squared < n; ++squared) {
      const double a = std::clamp((std::sqrt(double(squared)) - 28.0) / 52.0, 0.0, 1.0);
      made.opacity[squared] = a;
      made.alpha[squared] = uint8_t(std::floor(a * 255.0));
      // a ≤ 1, so m ≤ 2²⁴ + 1 and v × m stays within 32 bits.
      const uint32_t base = uint32_t(std::floor(a * double(1u << 24)));
      for (const uint32_t m : {base, base + 1}) {
        bool exact = true;
        for (uint32_t v = 0; v < 256 && exact; ++v)
          exact = ((v * m) >> 24) == uint32_t(std::floor(double(v) * a));
        if (exact) {
          made.multiplier[squared] = m;
          break;
        }
      }
    }
    return made;
  }();
  return scaling;
}

// The first index of [from, to] whose distance is below `like` (`below`)
// or not; to + 1 when there is none. Eight entries a step: the entries are
// at most 0x7FFF, so signed compares order them.
int firstOf(const uint16_t* row, int from, int to, uint16_t like, bool below) {
  int x = from;
#ifdef __SSE2__
  const __m128i limit = _mm_set1_epi16(short(like));
  for (; x + 8 <= to + 1; x += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    int bits = _mm_movemask_epi8(_mm_cmplt_epi16(v, limit));
    if (!below) bits = ~bits & 0xFFFF;
    if (bits) return x + __builtin_ctz(unsigned(bits)) / 2;
  }
#endif
  for (; x <= to; ++x)
    if ((row[x] < like) == below) return x;
  return to + 1;
}

}  // namespace

QImage knockOut(const QImage& image, QorPixels::RGB background) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const int w = image.width();
  const int h = image.height();

  // Every pixel's squared distance from the background, held at kLike (not
  // background-like); a pixel the fill has reached becomes kReached. Every
  // entry is written below: no zeroing first.
  constexpr uint16_t kLike = uint16_t(kLikeSquared);
  constexpr uint16_t kReached = 0x7FFF;  // above kLike as a signed 16-bit lane too
  constexpr uint16_t kClears = 28 * 28;  // a == 0 up to this squared distance
  std::unique_ptr<uint16_t[]> distance(new uint16_t[size_t(w) * size_t(h)]);

  // Opaque and premultiplied 0xAARRGGBB pictures (what frames and crops
  // are) are measured and reordered into R, G, B, A bytes in one pass;
  // other formats are drawn into premultiplied RGBA first.
  const bool direct = image.format() == QImage::Format_RGB32 ||
                      image.format() == QImage::Format_ARGB32_Premultiplied;
  QImage out = direct ? QImage(w, h, QImage::Format_RGBA8888_Premultiplied)
                      : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull()) return {};
  const size_t stride = size_t(out.bytesPerLine());
  uint8_t* bits = out.bits();  // detaches: `out` owns its bytes from here
  if (!bits) return {};
  for (int y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * stride);
    const uint32_t* in = direct ? reinterpret_cast<const uint32_t*>(image.constScanLine(y)) : row;
    measureRow(in, row, distance.get() + size_t(y) * size_t(w), w, background, kLike, direct);
  }

  const Scaling& scaling = scalingByDistance();
  const auto paint = [&](uint8_t* p, uint16_t squared) {
    const uint32_t m = scaling.multiplier[squared];
    if (m != Scaling::kInexact) [[likely]] {
      p[0] = uint8_t((p[0] * m) >> 24);
      p[1] = uint8_t((p[1] * m) >> 24);
      p[2] = uint8_t((p[2] * m) >> 24);
    } else {
      const double a = scaling.opacity[squared];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(int(p[c] * a));
    }
    p[3] = scaling.alpha[squared];
  };

  // A span fill from the border, on an explicit stack of seeds: each seed
  // grows into the run of background-like pixels of its row, which is
  // painted at once, and seeds the runs it touches in the rows above and
  // below. Only pixels joined to the border through background-like pixels
  // (4-connected) change.
  std::vector<std::pair<int, int>> seeds;
  for (int x = 0; x < w; ++x) {
    seeds.emplace_back(x, 0);
    if (h > 1) seeds.emplace_back(x, h - 1);
  }
  for (int y = 1; y + 1 < h; ++y) {
    seeds.emplace_back(0, y);
    if (w > 1) seeds.emplace_back(w - 1, y);
  }
  const auto seedRuns = [&](int left, int right, int y) {
    const uint16_t* row = distance.get() + size_t(y) * size_t(w);
    int x = left;
    while (x <= right) {
      x = firstOf(row, x, right, kLike, true);  // past ink, or reached already
      if (x > right) return;
      seeds.emplace_back(x, y);
      x = firstOf(row, x + 1, right, kLike, false);
    }
  };
  while (!seeds.empty()) {
    const auto [x, y] = seeds.back();
    seeds.pop_back();
    uint16_t* row = distance.get() + size_t(y) * size_t(w);
    if (row[x] >= kLike) continue;  // not like the background, or reached
    int left = x;
    while (left > 0 && row[left - 1] < kLike) --left;
    const int right = firstOf(row, x + 1, w - 1, kLike, false) - 1;
    // Most of a flat background lies within 28 of its colour, where the
    // pixel clears outright: those skip the scaling.
    uint8_t* p = bits + size_t(y) * stride + size_t(left) * 4;
    for (int i = left; i <= right; ++i, p += 4) {
      if (row[i] <= kClears)
        std::memset(p, 0, 4);
      else
        paint(p, row[i]);
      row[i] = kReached;
    }
    if (y > 0) seedRuns(left, right, y - 1);
    if (y + 1 < h) seedRuns(left, right, y + 1);
  }
  return out;
}

QString fileBase(const QString& pictureName) {
  QString kept;
  kept.reserve(pictureName.size());
  for (const QChar c : pictureName) {
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
        u == u' ' || u == u'_' || u == u'-')
      kept.append(c);
  }
  kept = kept.trimmed();
  return kept.isEmpty() ? QStringLiteral("lifted") : kept;
}

QString fileName(const QString& pictureName, const QUuid& id) {
  return fileBase(pictureName) + u'-' + id.toString(QUuid::WithoutBraces).left(6).toUpper() +
         QStringLiteral(".png");
}

QString titleCased(const QString& description) {
  QString out;
  out.reserve(description.size());
  bool wordStart = true;
  for (const QChar c : description) {
    if (c.isSpace()) {
      out.append(c);
      wordStart = true;
      continue;
    }
    out.append(wordStart ? c.toUpper() : c.toLower());
    wordStart = false;
  }
  return out;
}

Layer layerOf(const QorPixels::Box& box) {
  return {QorPixels::roundTo(box.x + box.w / 2, 3), QorPixels::roundTo(box.y + box.h / 2, 3),
          QorPixels::roundTo(box.w, 3)};
}

WebPlacement webPlacementOf(const QorPixels::Box& box, QSize canvas) {
  return {wholePixels(box.x * canvas.width()), wholePixels(box.y * canvas.height()),
          wholePixels(box.w * canvas.width())};
}

QString webElement(const QString& assetId, const WebPlacement& placement) {
  return QStringLiteral("<img src=\"qor-asset://") + assetId +
         QStringLiteral("\" style=\"position:absolute;left:") + QString::number(placement.left) +
         QStringLiteral("px;top:") + QString::number(placement.top) + QStringLiteral("px;width:") +
         QString::number(placement.width) + QStringLiteral("px\">");
}

std::optional<QRect> cropRect(const QorPixels::Box& box, QSize frame) {
  const double W = frame.width();
  const double H = frame.height();
  const double left = std::floor(box.x * W);
  const double top = std::floor(box.y * H);
  const double right = std::min(left + std::ceil(box.w * W), W);
  const double bottom = std::min(top + std::ceil(box.h * H), H);
  const double l = std::max(left, 0.0);
  const double t = std::max(top, 0.0);
  // Not-a-number compares false, so it leaves nothing too.
  if (!(right > l) || !(bottom > t)) return std::nullopt;
  return QRect(int(l), int(t), int(right - l), int(bottom - t));
}

Cutout cut(const QImage& frame, const QorPixels::Box& box, std::optional<bool> transparent) {
  const std::optional<QorPixels::Raster> raster = ReferenceShotStudy::rasterOf(frame);
  Cutout out;
  out.box = box;
  if (raster)
    if (const std::optional<QorPixels::Box> tight =
            raster->foregroundMask(kForegroundFactor).tighten(box, kTightenPad, false, 1))
      out.box = *tight;
  const std::optional<QRect> rect = cropRect(out.box, frame.size());
  if (!rect) throw QorError::captureFailed(QStringLiteral("crop failed"));
  out.picture = frame.copy(*rect);
  if (out.picture.isNull()) throw QorError::captureFailed(QStringLiteral("crop failed"));
  out.transparent = transparent ? *transparent : (raster && !raster->isPhotographic());
  if (out.transparent && raster) {
    const QImage knocked = knockOut(out.picture, raster->background());
    if (!knocked.isNull()) out.picture = knocked;
  }
  return out;
}

QByteArray png(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG") ||
      bytes.isEmpty())
    throw QorError::captureFailed(QStringLiteral("PNG encoding failed"));
  return bytes;
}

}  // namespace Lift
