#include "Engine/StyleReference/FrameLikeness.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

namespace StyleReference {

bool looksTheSame(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return false;
  if (a.cacheKey() == b.cacheKey()) return true;
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  const int width = x.width(), height = x.height();
  const int columns = (width + kLikenessBlock - 1) / kLikenessBlock;
  // Per block of the current band: the channel sums of x less those of y.
  QList<qint64> sums(qsizetype(columns) * 4);
  for (int top = 0; top < height; top += kLikenessBlock) {
    const int bottom = std::min(height, top + kLikenessBlock);
    sums.fill(0);
    for (int row = top; row < bottom; ++row) {
      const uchar* p = x.constScanLine(row);
      const uchar* q = y.constScanLine(row);
      for (int column = 0; column < columns; ++column) {
        const int from = column * kLikenessBlock, to = std::min(width, from + kLikenessBlock);
        qint64* s = sums.data() + 4 * column;
        int d0 = 0, d1 = 0, d2 = 0, d3 = 0;
        for (int px = from; px < to; ++px) {
          d0 += p[4 * px] - q[4 * px];
          d1 += p[4 * px + 1] - q[4 * px + 1];
          d2 += p[4 * px + 2] - q[4 * px + 2];
          d3 += p[4 * px + 3] - q[4 * px + 3];
        }
        s[0] += d0;
        s[1] += d1;
        s[2] += d2;
        s[3] += d3;
      }
    }
    for (int column = 0; column < columns; ++column) {
      const int from = column * kLikenessBlock, to = std::min(width, from + kLikenessBlock);
      const qint64 limit = qint64(kLikenessLevels) * (to - from) * (bottom - top);
      const qint64* s = sums.constData() + 4 * column;
      for (int c = 0; c < 4; ++c)
        if (std::llabs(s[c]) > limit) return false;
    }
  }
  return true;
}

}  // namespace StyleReference
