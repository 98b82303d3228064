#include "QorPixels/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace QorPixels {

namespace {

// Squared distance of a pixel's bytes from a colour.
inline int32_t squaredDistance(const uint8_t* p, int32_t r, int32_t g, int32_t b) {
  const int32_t dr = int32_t(p[0]) - r;
  const int32_t dg = int32_t(p[1]) - g;
  const int32_t db = int32_t(p[2]) - b;
  return dr * dr + dg * dg + db * db;
}

// The largest whole squared distance whose root is at most `limit`, so that
// "distance ≤ limit" is "squared distance ≤ cutoff" exactly; −1 when no
// distance is (a negative or non-number limit).
int64_t squaredCutoff(double limit) {
  if (!(limit >= 0)) return -1;
  const double maxSquared = 3.0 * 255 * 255;
  if (limit * limit >= maxSquared + 1) return int64_t(maxSquared) + 1;
  int64_t k = int64_t(std::floor(limit * limit));
  while (std::sqrt(double(k + 1)) <= limit) ++k;
  while (k >= 0 && std::sqrt(double(k)) > limit) --k;
  return k;
}

}  // namespace

std::optional<Raster> Raster::make(int width, int height, const uint8_t* data, size_t stride) {
  if (width < kMinSide || height < kMinSide || data == nullptr) return std::nullopt;
  if (int64_t(width) * height > std::numeric_limits<int32_t>::max()) return std::nullopt;
  if (stride < size_t(width) * 4) return std::nullopt;
  Raster raster;
  raster.width_ = width;
  raster.height_ = height;
  const size_t rowBytes = size_t(width) * 4;
  raster.bytes_.resize(rowBytes * size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(raster.bytes_.data() + rowBytes * size_t(y), data + stride * size_t(y), rowBytes);

  // Background vote over 11 buckets a channel; on equal counts the key met
  // first in sampling order wins.
  struct Vote {
    int count = 0;
    int firstSeen = 0;
    RGB last;
  };
  std::array<Vote, 11 * 11 * 11> votes{};
  int order = 0;
  const auto sample = [&](int x, int y) {
    const RGB c = raster.pixel(x, y);
    Vote& v = votes[size_t((c.r / 24) * 121 + (c.g / 24) * 11 + (c.b / 24))];
    if (v.count == 0) v.firstSeen = order++;
    ++v.count;
    v.last = c;
  };
  const int w = width;
  const int h = height;
  for (int x = 0; x < w; x += 3) {
    sample(x, 2);
    sample(x, h - 3);
  }
  for (int y = 0; y < h; y += 3) {
    sample(2, y);
    sample(w - 3, y);
  }
  for (int y = h / 8; y < h; y += h / 8)
    for (int x = w / 8; x < w; x += w / 8) sample(x, y);
  const Vote* best = nullptr;
  for (const Vote& v : votes) {
    if (v.count == 0) continue;
    if (!best || v.count > best->count || (v.count == best->count && v.firstSeen < best->firstSeen))
      best = &v;
  }
  raster.background_ = best->last;
  return raster;
}

Mask Raster::foregroundMask(double factor) const {
  const int32_t br = int32_t(background_.r);
  const int32_t bg = int32_t(background_.g);
  const int32_t bb = int32_t(background_.b);
  std::vector<int32_t> samples;
  samples.reserve(size_t((width_ + 3) / 4) * size_t((height_ + 3) / 4));
  for (int y = 0; y < height_; y += 4) {
    const uint8_t* row = bytes_.data() + size_t(y) * size_t(width_) * 4;
    for (int x = 0; x < width_; x += 4)
      samples.push_back(squaredDistance(row + size_t(x) * 4, br, bg, bb));
  }
  const size_t index = size_t(double(samples.size() - 1) * 0.985);
  std::nth_element(samples.begin(), samples.begin() + ptrdiff_t(index), samples.end());
  // A factor that is not a number holds the threshold at its top.
  const double threshold =
      std::max(24.0, std::min(70.0, std::sqrt(double(samples[index])) * factor));
  const int64_t cutoff = squaredCutoff(threshold);

  Mask mask(width_, height_);
  const size_t n = size_t(width_) * size_t(height_);
  const uint8_t* p = bytes_.data();
  uint8_t* out = mask.bits.data();
  size_t set = 0;
  for (size_t i = 0; i < n; ++i, p += 4) {
    const uint8_t on = squaredDistance(p, br, bg, bb) > cutoff ? 1 : 0;
    out[i] = on;
    set += on;
  }
  Mask result(width_, height_, double(set) / double(n));
  result.bits = std::move(mask.bits);
  return result;
}

RGB Raster::ink(const Mask& mask) const {
  int64_t sum[3] = {0, 0, 0};
  int64_t count = 0;
  for (int y = 0; y < height_; y += 2) {
    for (int x = 0; x < width_; x += 2) {
      if (!mask.bits[size_t(y) * size_t(width_) + size_t(x)]) continue;
      const uint8_t* p = bytes_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
      ++count;
    }
  }
  if (count == 0) return background_;
  return {sum[0] / count, sum[1] / count, sum[2] / count};
}

int Raster::paletteSize(double covering) const {
  std::vector<int64_t> bins(4096, 0);
  int64_t n = 0;
  for (int y = 0; y < height_; y += 3) {
    const uint8_t* row = bytes_.data() + size_t(y) * size_t(width_) * 4;
    for (int x = 0; x < width_; x += 3) {
      const uint8_t* p = row + size_t(x) * 4;
      ++bins[size_t((p[0] >> 4) * 256 + (p[1] >> 4) * 16 + (p[2] >> 4))];
      ++n;
    }
  }
  std::sort(bins.begin(), bins.end(), std::greater<>());
  const double goal = covering * double(n);
  int64_t running = 0;
  for (size_t k = 0; k < bins.size(); ++k) {
    running += bins[k];
    if (goal <= double(running)) return int(k + 1);
  }
  return 4096;
}

bool Raster::isPhotographic() const { return paletteSize(0.9) >= 31; }

Mask Raster::colorMask(const RGB& near, double within) const {
  const size_t n = size_t(width_) * size_t(height_);
  std::vector<uint8_t> bits(n);
  const uint8_t* p = bytes_.data();
  size_t set = 0;
  const auto inByte = [](int64_t v) { return v >= 0 && v <= 255; };
  if (inByte(near.r) && inByte(near.g) && inByte(near.b)) {
    const int64_t cutoff = squaredCutoff(within);
    for (size_t i = 0; i < n; ++i, p += 4) {
      const uint8_t on =
          squaredDistance(p, int32_t(near.r), int32_t(near.g), int32_t(near.b)) <= cutoff ? 1 : 0;
      bits[i] = on;
      set += on;
    }
  } else {
    // A colour read from text may lie outside the bytes' range.
    for (size_t i = 0; i < n; ++i, p += 4) {
      const uint8_t on = RGB{p[0], p[1], p[2]}.distance(near) <= within ? 1 : 0;
      bits[i] = on;
      set += on;
    }
  }
  Mask mask(width_, height_, double(set) / double(n));
  mask.bits = std::move(bits);
  return mask;
}

}  // namespace QorPixels
