#include "Engine/Recreation/Lift.h"

#include "Engine/Recreation/PixelStudy.h"
#include "Platform/QorError.h"
#include "QorPixels/Raster.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

}  // namespace

QImage knockOut(const QImage& image, QorPixels::RGB background) {
  if (image.isNull()) return {};
  QImage out = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull() || out.width() <= 0 || out.height() <= 0) return {};
  const int w = out.width();
  const int h = out.height();
  const size_t stride = size_t(out.bytesPerLine());
  uint8_t* bits = out.bits();  // detaches: `out` owns its bytes from here
  if (!bits) return {};

  // Every pixel's squared distance from the background, held at kLike (not
  // background-like); a pixel the fill has reached becomes kReached.
  constexpr uint16_t kLike = uint16_t(kLikeSquared);
  constexpr uint16_t kReached = 0xFFFF;
  // Measured a channel at a time on 16-bit lanes (the compiler runs this
  // loop many pixels at once): a channel apart by 80 or more is never like
  // the background, so each square is held at kLike before the sum, which
  // then stays within 16 bits.
  // Every entry is written below: no zeroing first.
  std::unique_ptr<uint16_t[]> distance(new uint16_t[size_t(w) * size_t(h)]);
  const uint8_t br = background.r, bg = background.g, bb = background.b;
  const auto squareOf = [](uint8_t v, uint8_t b) {
    const uint16_t apart = uint16_t(v > b ? v - b : b - v);
    const uint16_t square = uint16_t(apart * apart);
    return uint16_t(square < kLike ? square : kLike);
  };
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = bits + size_t(y) * stride;
    uint16_t* row = distance.get() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      const uint16_t sum = uint16_t(squareOf(p[4 * x], br) + squareOf(p[4 * x + 1], bg) +
                                    squareOf(p[4 * x + 2], bb));
      row[x] = sum < kLike ? sum : kLike;
    }
  }

  // The opacity of each background-like squared distance: (d − 28) / 52
  // held within 0…1, the same figure for every pixel at that distance, and
  // its alpha byte. Colours scale by it: v × a never passes 255.
  std::vector<double> opacity(static_cast<size_t>(kLike));
  std::vector<uint8_t> alpha(static_cast<size_t>(kLike));
  for (size_t squared = 0; squared < opacity.size(); ++squared) {
    opacity[squared] = std::clamp((std::sqrt(double(squared)) - 28.0) / 52.0, 0.0, 1.0);
    alpha[squared] = uint8_t(std::floor(opacity[squared] * 255.0));
  }
  // Without a branch (noisy paper crosses a == 0 at random): a == 0 gives
  // four zero bytes all the same. The products are never negative, so
  // truncation is their floor.
  const auto paint = [&](uint8_t* p, uint16_t squared) {
    const double a = opacity[squared];
    p[0] = uint8_t(int(p[0] * a));
    p[1] = uint8_t(int(p[1] * a));
    p[2] = uint8_t(int(p[2] * a));
    p[3] = alpha[squared];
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
      while (x <= right && row[x] >= kLike) ++x;  // ink, or reached already
      if (x > right) return;
      seeds.emplace_back(x, y);
      while (x <= right && row[x] < kLike) ++x;
    }
  };
  while (!seeds.empty()) {
    const auto [x, y] = seeds.back();
    seeds.pop_back();
    uint16_t* row = distance.get() + size_t(y) * size_t(w);
    if (row[x] >= kLike) continue;  // not like the background, or reached
    int left = x;
    while (left > 0 && row[left - 1] < kLike) --left;
    int right = x;
    while (right + 1 < w && row[right + 1] < kLike) ++right;
    uint8_t* p = bits + size_t(y) * stride + size_t(left) * 4;
    for (int i = left; i <= right; ++i, p += 4) {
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
