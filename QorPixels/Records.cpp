#include "QorPixels/Records.h"

#include "QorPixels/Mask.h"

#include <cmath>
#include <cstdio>

namespace QorPixels {

double roundTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::string RGB::hex() const {
  char text[64];
  std::snprintf(text, sizeof text, "#%02llX%02llX%02llX", static_cast<unsigned long long>(r),
                static_cast<unsigned long long>(g), static_cast<unsigned long long>(b));
  return text;
}

double RGB::distance(const RGB& other) const {
  const double dr = double(r - other.r);
  const double dg = double(g - other.g);
  const double db = double(b - other.b);
  return std::sqrt(dr * dr + dg * dg + db * db);
}

std::optional<RGB> RGB::fromHex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = uint32_t(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return RGB{(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff};
}

bool Blob::touches(double x, double y, double within, const Mask& mask) const {
  if (x < minX - within || x > maxX + within || y < minY - within || y > maxY + within)
    return false;
  const int width = mask.width();
  if (width <= 0 || !(within >= 0)) return false;
  const double limit = within * within;
  for (const int32_t p : pixels) {
    const double dx = double(p % width) - x;
    const double dy = double(p / width) - y;
    if (dx * dx + dy * dy <= limit) return true;
  }
  return false;
}

}  // namespace QorPixels
