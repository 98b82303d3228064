#include "Engine/Recreation/Lift.h"

#include "Engine/Recreation/PixelStudy.h"
#include "Platform/QorError.h"
#include "QorPixels/Raster.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  const auto at = [&](int x, int y) { return bits + size_t(y) * stride + size_t(x) * 4; };
  const auto squared = [&](const uint8_t* p) {
    const int64_t dr = int64_t(p[0]) - background.r;
    const int64_t dg = int64_t(p[1]) - background.g;
    const int64_t db = int64_t(p[2]) - background.b;
    return dr * dr + dg * dg + db * db;
  };

  // Pictures are far below 2³² pixels (QImage holds at most 2³¹ bytes).
  std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
  std::vector<uint32_t> stack;
  const auto reach = [&](int x, int y) {
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    if (seen[i] || squared(at(x, y)) >= kLikeSquared) return;
    seen[i] = 1;
    stack.push_back(uint32_t(i));
  };
  for (int x = 0; x < w; ++x) {
    reach(x, 0);
    reach(x, h - 1);
  }
  for (int y = 1; y + 1 < h; ++y) {
    reach(0, y);
    reach(w - 1, y);
  }

  while (!stack.empty()) {
    const uint32_t i = stack.back();
    stack.pop_back();
    const int x = int(i % uint32_t(w));
    const int y = int(i / uint32_t(w));
    uint8_t* p = at(x, y);
    const double d = std::sqrt(double(squared(p)));
    const double a = std::clamp((d - 28.0) / 52.0, 0.0, 1.0);
    if (a == 0) {
      p[0] = p[1] = p[2] = p[3] = 0;
    } else {
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::floor(std::min(p[c] * a, 255.0)));
      p[3] = uint8_t(std::floor(a * 255.0));
    }
    if (x + 1 < w) reach(x + 1, y);
    if (x > 0) reach(x - 1, y);
    if (y + 1 < h) reach(x, y + 1);
    if (y > 0) reach(x, y - 1);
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
