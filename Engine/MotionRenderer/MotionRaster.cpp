#include "Engine/MotionRenderer/MotionRaster.h"

#include "Platform/Image/PixelOps.h"
#include "Platform/Image/RasterKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace MotionRenderer {
namespace {

bool isWholePixelMove(const QTransform& t) {
  return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) &&
         t.dy() == std::round(t.dy());
}

QImage working(const QImage& image) {
  return image.format() == Pixels::kFormat ? image : image.convertToFormat(Pixels::kFormat);
}

// An image resampled to `size`: smooth when it grows; when it shrinks by
// a factor of 2 or more, area averages to the nearest whole factor first
// (what a Lanczos kernel that wide would mostly do, at a fraction of its
// taps), then Lanczos for the rest.
QImage resampledNow(const QImage& image, QSize size) {
  if (size == image.size()) return image;
  if (size.width() <= image.width() && size.height() <= image.height()) {
    const int factor = std::min(image.width() / size.width(), image.height() / size.height());
    QImage source = image;
    if (factor >= 2) {
      const QSize between(
          std::max(size.width(), int(std::lround(double(image.width()) / factor))),
          std::max(size.height(), int(std::lround(double(image.height()) / factor))));
      source = RasterKernels::areaReduced(image, between);
      if (source.isNull()) source = image;
    }
    if (source.size() == size) return source;
    QImage out = Pixels::lanczosResize(source, size);
    if (!out.isNull()) return out;
  }
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Reductions kept from frame to frame: a video layer's still stays for
// several frames (stills come twelve a second) and a text or shape raster
// for the whole clip. Keyed by the source's cacheKey (which changes with
// every write to its pixels) and the size; the most recent first, within
// kReducedBytes.
constexpr qint64 kReducedBytes = 24 << 20;
constexpr int kReducedCount = 24;

struct Reduced {
  qint64 source = 0;
  QSize size;
  QImage image;
};

std::mutex reducedLock;
std::vector<Reduced>& reducedList() {
  static auto* list = new std::vector<Reduced>;  // never destroyed: render threads may outlive main
  return *list;
}

// `image` in the working format, resampled to `size`.
QImage resampled(const QImage& image, QSize size) {
  if (size == image.size()) return working(image);
  const qint64 key = image.cacheKey();
  {
    std::lock_guard g(reducedLock);
    std::vector<Reduced>& list = reducedList();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].source == key && list[i].size == size) {
        std::rotate(list.begin(), list.begin() + i, list.begin() + i + 1);
        return list.front().image;
      }
  }
  QImage out = resampledNow(working(image), size);
  std::lock_guard g(reducedLock);
  std::vector<Reduced>& list = reducedList();
  list.insert(list.begin(), Reduced{key, size, out});
  qint64 bytes = 0;
  size_t kept = 0;
  while (kept < list.size() && int(kept) < kReducedCount &&
         bytes + list[kept].image.sizeInBytes() <= kReducedBytes)
    bytes += list[kept++].image.sizeInBytes();
  list.resize(std::max<size_t>(kept, 1));
  return out;
}

std::atomic<qint64> memoHits{0};
std::atomic<qint64> memoMisses{0};

}  // namespace

MemoStats memoStats() { return {memoHits.load(), memoMisses.load()}; }

std::optional<Picture> FrameMemo::find(const QString& key) const {
  std::lock_guard g(lock_);
  auto it = pictures_.constFind(key);
  const bool hit = it != pictures_.constEnd();
  (hit ? memoHits : memoMisses).fetch_add(1, std::memory_order_relaxed);
  if (!hit) return std::nullopt;
  return it.value();
}

void FrameMemo::put(const QString& key, const Picture& picture) {
  std::lock_guard g(lock_);
  if (pictures_.size() < 64) pictures_.insert(key, picture);
}

QString FrameMemo::keyOf(const char* step, const Picture& p, double value) {
  const QTransform& t = p.toLocal;
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
      .arg(QLatin1String(step))
      .arg(p.image.cacheKey())
      .arg(t.m11(), 0, 'g', 12)
      .arg(t.m22(), 0, 'g', 12)
      .arg(t.m12() + t.m21(), 0, 'g', 12)
      .arg(t.dx(), 0, 'g', 12)
      .arg(t.dy(), 0, 'g', 12)
      .arg(value, 0, 'g', 12);
}

Picture realised(const Picture& picture) { return realisedWith(picture, nullptr); }

Picture realisedWith(const Picture& p, FrameMemo* memo) {
  if (p.isNull()) return p;
  if (p.toLocal.type() <= QTransform::TxTranslate && p.image.format() == Pixels::kFormat) return p;
  const QString key = memo ? FrameMemo::keyOf("real", p, 0) : QString();
  if (memo)
    if (std::optional<Picture> hit = memo->find(key)) return *hit;
  const QRectF e = p.extent();
  const QSize size(std::max(1, int(std::lround(e.width()))),
                   std::max(1, int(std::lround(e.height()))));
  Picture out;
  if (p.toLocal.type() <= QTransform::TxScale) {
    out = Picture::at(resampled(p.image, size), e.topLeft());
  } else {
    QImage image = clearCanvas(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(p.toLocal * QTransform::fromTranslate(-e.x(), -e.y()));
    painter.drawImage(QPointF(0, 0), p.image);
    painter.end();
    out = Picture::at(image, e.topLeft());
  }
  if (memo) memo->put(key, out);
  return out;
}

Picture revealed(const Picture& picture, double r) {
  const Picture p = realised(picture);
  if (p.isNull()) return p;
  QImage out = clearCanvas(p.image.size());
  QPainter painter(&out);
  const QTransform move = QTransform::fromTranslate(0, (1 - r) * p.image.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !isWholePixelMove(move));
  painter.setTransform(move);
  painter.drawImage(QPointF(0, 0), p.image);
  painter.end();
  return {out, p.toLocal};
}

Picture blurred(const Picture& picture, double radius, FrameMemo* memo) {
  const QString key = memo ? FrameMemo::keyOf("blur", picture, radius) : QString();
  if (memo)
    if (std::optional<Picture> hit = memo->find(key)) return *hit;
  const Picture p = realisedWith(picture, memo);
  if (p.isNull()) return p;
  const int pad = int(std::ceil(2 * radius));
  const QImage image = RasterKernels::blurredWithMargin(p.image, radius, pad);
  if (image.isNull()) return p;
  const Picture out{image, QTransform::fromTranslate(-pad, -pad) * p.toLocal};
  if (memo) memo->put(key, out);
  return out;
}

QImage clearCanvas(QSize canvas) {
  QImage image(canvas, Pixels::kFormat);
  image.fill(Qt::transparent);
  return image;
}

QRect reachOf(const QTransform& full, QSize imageSize, QSize target) {
  const QRect whole(QPoint(), target);
  if (!full.isAffine()) return whole;
  const QRectF box = full.mapRect(QRectF(QPointF(), QSizeF(imageSize)));
  if (!std::isfinite(box.left()) || !std::isfinite(box.right()) || !std::isfinite(box.top()) ||
      !std::isfinite(box.bottom()))
    return whole;
  // Beyond the target nothing is drawn; the clamp keeps huge boxes in range.
  const double l = std::clamp(std::floor(box.left()) - 1, -1.0, double(target.width()) + 1);
  const double t = std::clamp(std::floor(box.top()) - 1, -1.0, double(target.height()) + 1);
  const double r = std::clamp(std::ceil(box.right()) + 1, -1.0, double(target.width()) + 1);
  const double b = std::clamp(std::ceil(box.bottom()) + 1, -1.0, double(target.height()) + 1);
  return QRect(QPoint(int(l), int(t)), QPoint(int(r) - 1, int(b) - 1)).intersected(whole);
}

QRect drawPicture(QImage& target, const Picture& picture, const QTransform& toCanvas,
                  double opacity, QPainter::CompositionMode mode, FrameMemo* memo) {
  if (picture.isNull() || target.isNull() || !(opacity > 0)) return {};
  Picture p = picture;
  QTransform full = p.toLocal * toCanvas;
  const QRect reach = reachOf(full, p.image.size(), target.size());
  if (reach.isEmpty()) return {};
  if (!full.isAffine() || full.type() > QTransform::TxTranslate) {
    // How much the drawing shrinks the picture along each of its axes.
    const QTransform affine(full.m11(), full.m12(), full.m21(), full.m22(), 0, 0);
    const double sx = std::hypot(affine.m11(), affine.m12());
    const double sy = std::hypot(affine.m21(), affine.m22());
    if (full.isAffine() && (sx < 0.67 || sy < 0.67) && sx > 0 && sy > 0) {
      const QSize size(std::max(1, int(std::lround(p.image.width() * std::min(sx, 1.0)))),
                       std::max(1, int(std::lround(p.image.height() * std::min(sy, 1.0)))));
      const QString key = memo ? QStringLiteral("draw|%1|%2x%3")
                                     .arg(p.image.cacheKey())
                                     .arg(size.width())
                                     .arg(size.height())
                               : QString();
      const std::optional<Picture> hit = memo ? memo->find(key) : std::nullopt;
      QImage reduced = hit ? hit->image : resampled(p.image, size);
      if (memo && !hit) memo->put(key, Picture::at(reduced));
      full = QTransform::fromScale(double(p.image.width()) / reduced.width(),
                                   double(p.image.height()) / reduced.height()) *
             full;
      p.image = reduced;
    }
  }
  QPainter painter(&target);
  painter.setCompositionMode(mode);
  if (opacity < 1) painter.setOpacity(opacity);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !isWholePixelMove(full));
  painter.setTransform(full);
  painter.drawImage(QPointF(0, 0), p.image);
  return reach;
}

}  // namespace MotionRenderer
