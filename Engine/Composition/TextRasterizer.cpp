#include "Engine/Composition/TextRasterizer.h"

#include "Platform/Image/HexColor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace TextRasterizer {
namespace {

struct Cache {
  std::mutex lock;
  QHash<QString, Drawn> images;
};

Cache& cache() {
  static Cache c;
  return c;
}

// The shortest round-trip form of a double with at least one fraction digit.
QString number(double v) {
  QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
  if (std::isfinite(v) && !s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
  return s;
}

// A separable Gaussian blur of the alpha-carrying picture, radius `sigma`
// pixels (premultiplied channels blurred alike).
void gaussianBlur(QImage& image, double sigma) {
  if (sigma < 0.3) return;
  const int r = int(std::ceil(sigma * 3));
  QList<int> kernel(2 * r + 1);
  double sum = 0;
  if (image.isNull()) return;
  QList<double> k(2 * r + 1);
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (int i = 0; i <= 2 * r; ++i) kernel[i] = int(std::lround(k[i] / sum * 65536));
  const int w = image.width();
  const int h = image.height();
  QImage tmp(image.size(), image.format());
  auto pass = [&](const QImage& src, QImage& dst, bool horizontal) {
    for (int y = 0; y < h; ++y) {
      auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
      for (int x = 0; x < w; ++x) {
        int64_t acc[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i) {
          const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
          const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
          const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
          const int kv = kernel[i + r];
          acc[0] += int64_t(qAlpha(p)) * kv;
          acc[1] += int64_t(qRed(p)) * kv;
          acc[2] += int64_t(qGreen(p)) * kv;
          acc[3] += int64_t(qBlue(p)) * kv;
        }
        auto c = [](int64_t v) { return int(std::clamp<int64_t>((v + 32768) >> 16, 0, 255)); };
        const int a = c(acc[0]);
        out[x] = qRgba(std::min(c(acc[1]), a), std::min(c(acc[2]), a), std::min(c(acc[3]), a), a);
      }
    }
  };
  pass(image, tmp, true);
  pass(tmp, image, false);
}

Drawn draw(const TextOverlay& t, QSize canvas) {
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  const QColor colour = colorFromHex(t.colorHex).value_or(QColor(Qt::white));
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(std::max(1, int(std::lround(t.fontSize))));
  font.setWeight(QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const QSizeF size = metrics.size(Qt::TextSingleLine, t.content);
  const QPointF topLeft(t.x * canvas.width() - size.width() * 0.5,
                        t.y * canvas.height() - size.height() * 0.5);
  const QRectF box(topLeft, size);

  // Shadow: black at 0.45, blurred by 0.08 × size, 0.03 × size lower. It is
  // drawn and blurred on a patch around the text only.
  const double sigma = 0.08 * t.fontSize / 2;  // blur radius ≈ 2 σ
  const int margin = int(std::ceil(sigma * 3)) + 2;
  const QRect patch = box.translated(0, 0.03 * t.fontSize)
                          .toAlignedRect()
                          .adjusted(-margin, -margin, margin, margin);
  QImage shadow(patch.size(), QImage::Format_ARGB32_Premultiplied);
  if (shadow.isNull()) return {};
  shadow.fill(Qt::transparent);
  {
    QPainter p(&shadow);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, int(std::lround(0.45 * 255))));
    p.drawText(box.translated(-patch.x(), 0.03 * t.fontSize - patch.y()),
               Qt::AlignLeft | Qt::AlignTop, t.content);
  }
  gaussianBlur(shadow, sigma);
  QPainter p(&image);
  p.drawImage(patch.topLeft(), shadow);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, t.content);
  p.end();
  // Glyphs may overhang their advance box a little (italics, accents).
  const int overhang = 2 + int(std::ceil(t.fontSize * 0.25));
  const QRect bounds =
      (box.toAlignedRect().adjusted(-overhang, -overhang, overhang, overhang) | patch) &
      image.rect();
  return {image, bounds};
}

}  // namespace

QString key(const TextOverlay& t, QSize canvas) {
  return t.content + u'|' + number(t.fontSize) + u'|' + t.colorHex + u'|' + number(t.x) + u'|' +
         number(t.y) + u'|' + number(canvas.width()) + u'x' + number(canvas.height());
}

Drawn drawn(const TextOverlay& text, QSize canvas) {
  const QString k = key(text, canvas);
  Cache& c = cache();
  std::lock_guard guard(c.lock);
  if (auto it = c.images.constFind(k); it != c.images.constEnd()) return *it;
  Drawn d = draw(text, canvas);
  if (d.image.isNull()) return {};
  if (c.images.size() > 64) c.images.clear();
  c.images.insert(k, d);
  return d;
}

QImage image(const TextOverlay& text, QSize canvas) { return drawn(text, canvas).image; }

int cachedCount() {
  std::lock_guard guard(cache().lock);
  return int(cache().images.size());
}

void clearCache() {
  std::lock_guard guard(cache().lock);
  cache().images.clear();
}

}  // namespace TextRasterizer
