#include "Platform/Media/MediaTime.h"

#include <cmath>
#include <limits>

namespace {

using I128 = __int128;

int64_t saturate(I128 v) {
  if (v > I128(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  if (v < I128(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

// Both operands on the finer of their two scales.
struct Common {
  I128 a, b;
  int32_t scale;
};

Common common(const MediaTime& x, const MediaTime& y) {
  const int32_t scale = std::max(x.timescale, y.timescale);
  const I128 a =
      x.timescale == scale ? I128(x.value) : I128(rescaleRounded(x.value, scale, x.timescale));
  const I128 b =
      y.timescale == scale ? I128(y.value) : I128(rescaleRounded(y.value, scale, y.timescale));
  return {a, b, scale};
}

}  // namespace

int64_t rescaleRounded(int64_t a, int64_t num, int64_t den) {
  if (den == 0) return 0;
  I128 n = I128(a) * num;
  I128 d = den;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  const I128 half = d / 2;
  const I128 q = n >= 0 ? (n + half) / d : -((-n + half) / d);
  return saturate(q);
}

MediaTime MediaTime::make(int64_t value, int32_t timescale) {
  if (timescale <= 0) return {};
  return {value, timescale, true, false};
}

MediaTime MediaTime::indefiniteTime() { return {0, 1, true, true}; }

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
  if (std::isnan(seconds) || timescale <= 0) return {};
  if (std::isinf(seconds)) return indefiniteTime();
  const long double ticks = std::roundl((long double)seconds * timescale);  // halves away from zero
  if (ticks >= 9.2e18L || ticks <= -9.2e18L) return indefiniteTime();
  return make(int64_t(ticks), timescale);
}

double MediaTime::seconds() const {
  if (!valid) return std::numeric_limits<double>::quiet_NaN();
  if (indefinite) return std::numeric_limits<double>::infinity();
  return double(value) / double(timescale);
}

MediaTime MediaTime::convertScale(int32_t scale) const {
  if (!isNumeric() || scale <= 0) return scale <= 0 ? MediaTime{} : *this;
  return make(rescaleRounded(value, scale, timescale), scale);
}

MediaTime MediaTime::operator+(const MediaTime& o) const {
  if (!valid || !o.valid) return {};
  if (indefinite || o.indefinite) return indefiniteTime();
  const Common c = common(*this, o);
  return make(saturate(c.a + c.b), c.scale);
}

MediaTime MediaTime::operator-(const MediaTime& o) const {
  if (!valid || !o.valid) return {};
  if (indefinite || o.indefinite) return indefiniteTime();
  const Common c = common(*this, o);
  return make(saturate(c.a - c.b), c.scale);
}

int MediaTime::compare(const MediaTime& o) const {
  const int rank = !valid ? 0 : indefinite ? 2 : 1;
  const int orank = !o.valid ? 0 : o.indefinite ? 2 : 1;
  if (rank != orank || rank != 1) return rank < orank ? -1 : rank > orank ? 1 : 0;
  const I128 l = I128(value) * o.timescale;
  const I128 r = I128(o.value) * timescale;
  return l < r ? -1 : l > r ? 1 : 0;
}

bool MediaTimeRange::isValid() const {
  return start.isNumeric() && duration.isNumeric() && duration.value >= 0;
}
