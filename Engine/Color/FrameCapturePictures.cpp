// FrameCapture's picture work: scope statistics, sheet layout and labels,
// side by side, orientation and JPEG encoding.

#include "Engine/Color/FrameCapture.h"
#include "Engine/MeasureRecords/ColorRead.h"
#include "Platform/Json.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

using ColorMath::rounded;

namespace FrameCapture {

namespace {

constexpr int kColumns = 5;
constexpr int kTileWidth = 280;
constexpr int kLabelStrip = 16;

struct Tally {
  double sum = 0;
  double zones[5] = {0, 0, 0, 0, 0};  // clipped low, clipped high, shadows, mids, highlights
  void add(double v) {
    sum += v;
    if (v <= 2)
      zones[0] += 1;
    else if (v >= 253)
      zones[1] += 1;
    else if (v < 64)
      zones[2] += 1;
    else if (v < 192)
      zones[3] += 1;
    else
      zones[4] += 1;
  }
  ChannelStats stats(double n) const {
    const auto pct = [n](double count) { return std::round(count / n * 1000) / 10; };
    return {std::round(sum / n * 10) / 10,
            pct(zones[2]),
            pct(zones[3]),
            pct(zones[4]),
            pct(zones[0]),
            pct(zones[1])};
  }
};

}  // namespace

QJsonObject ChannelStats::toJson() const {
  return {{"mean", mean},
          {"shadowsPct", shadowsPct},
          {"midsPct", midsPct},
          {"highlightsPct", highlightsPct},
          {"clippedLowPct", clippedLowPct},
          {"clippedHighPct", clippedHighPct}};
}

ChannelStats ChannelStats::fromJson(const JsonReader& reader) {
  return {reader.requireDouble(QStringLiteral("mean")),
          reader.requireDouble(QStringLiteral("shadowsPct")),
          reader.requireDouble(QStringLiteral("midsPct")),
          reader.requireDouble(QStringLiteral("highlightsPct")),
          reader.requireDouble(QStringLiteral("clippedLowPct")),
          reader.requireDouble(QStringLiteral("clippedHighPct"))};
}

QJsonObject ScopeStats::toJson() const {
  return {{"red", red.toJson()},
          {"green", green.toJson()},
          {"blue", blue.toJson()},
          {"luma", luma.toJson()}};
}

ScopeStats ScopeStats::fromJson(const JsonReader& reader) {
  return {ChannelStats::fromJson(reader.requireObject(QStringLiteral("red"))),
          ChannelStats::fromJson(reader.requireObject(QStringLiteral("green"))),
          ChannelStats::fromJson(reader.requireObject(QStringLiteral("blue"))),
          ChannelStats::fromJson(reader.requireObject(QStringLiteral("luma")))};
}

ScopeStats computeStats(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  Tally r, g, b, y;
  for (int row = 0; row < image.height(); ++row) {
    const uchar* p = image.constScanLine(row);
    for (int x = 0; x < image.width(); ++x, p += 4) {
      r.add(p[0]);
      g.add(p[1]);
      b.add(p[2]);
      y.add(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
    }
  }
  const double n = double(image.width()) * image.height();
  return {r.stats(n), g.stats(n), b.stats(n), y.stats(n)};
}

QString timeLabel(double s) {
  const int minutes = int(std::trunc(s)) / 60;
  return QString::asprintf("%d:%04.1f", minutes, s - minutes * 60.0);
}

void drawCellLabel(QPainter& painter, const QRect& cell, const QString& text,
                   const CellLabel& style) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(style.pixelSize);
  font.setWeight(QFont::DemiBold);
  font.setStyleHint(QFont::Monospace);
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::white);
  const int descent = QFontMetrics(font).descent();
  const int cellBottom = cell.top() + cell.height();
  painter.drawText(QPoint(cell.left() + style.inset, cellBottom - style.lift - descent), text);
  painter.restore();
}

QByteArray jpegData(const QImage& image, double quality) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // JPEG has no alpha: flatten over black first.
  const QImage opaque = image.convertToFormat(QImage::Format_RGB888);
  if (!opaque.save(&buffer, "JPG", int(std::lround(quality * 100)))) return {};
  return bytes;
}

Sheet drawSheet(const QList<std::pair<double, QImage>>& frames) {
  if (frames.isEmpty()) throw QorError::captureFailed(QStringLiteral("No frames could be decoded"));
  const QImage& first = frames.first().second;
  const int tileHeight =
      int(std::lround(double(kTileWidth) * first.height() / std::max(1, first.width())));
  const int rowHeight = tileHeight + kLabelStrip;
  const int rows = int((frames.size() + kColumns - 1) / kColumns);
  QImage sheet(kColumns * kTileWidth, rows * rowHeight, QImage::Format_RGBA8888_Premultiplied);
  if (sheet.isNull())
    throw QorError::captureFailed(QStringLiteral("Sheet bitmap allocation failed"));
  sheet.fill(Qt::black);
  {
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (qsizetype k = 0; k < frames.size(); ++k) {
      const int column = int(k % kColumns);
      const int row = int(k / kColumns);
      const QRect tile(column * kTileWidth, row * rowHeight, kTileWidth, tileHeight);
      painter.drawImage(tile, frames[k].second);
      // The line box's lower-left corner 4 px in and 1 px above the cell's bottom.
      drawCellLabel(painter, QRect(tile.left(), tile.top(), kTileWidth, rowHeight),
                    timeLabel(frames[k].first), {11, 4, 1});
    }
  }
  const QByteArray jpeg = jpegData(sheet, 0.72);
  if (jpeg.isEmpty()) throw QorError::captureFailed(QStringLiteral("JPEG encoding failed"));
  Sheet out;
  out.jpegBase64 = QString::fromLatin1(jpeg.toBase64());
  for (const auto& f : frames) out.times.append(rounded(f.first, 10));
  return out;
}

Result<QString> sideBySide(const QImage& left, const QImage& right) {
  if (left.isNull() || right.isNull())
    return QorError::captureFailed(QStringLiteral("Both pictures are needed"));
  const auto widthAt400 = [](const QImage& i) {
    return std::max(1, int(qint64(i.width()) * 400 / std::max(1, i.height())));
  };
  const int lw = widthAt400(left);
  const int rw = widthAt400(right);
  QImage canvas(lw + 4 + rw, 400, QImage::Format_RGBA8888_Premultiplied);
  if (canvas.isNull())
    return QorError::captureFailed(QStringLiteral("Side-by-side bitmap allocation failed"));
  canvas.fill(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f));
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, lw, 400), left);
    painter.drawImage(QRect(lw + 4, 0, rw, 400), right);
  }
  const QByteArray jpeg = jpegData(canvas, 0.8);
  if (jpeg.isEmpty()) return QorError::captureFailed(Reason::jpegFailed);
  return QString::fromLatin1(jpeg.toBase64());
}

QImage applyOrientation(const std::optional<ClipTransform>& orientation, const QImage& image) {
  if (!orientation || image.isNull()) return image;
  const ClipTransform& t = *orientation;
  if (t.rotateDeg == 0 && !t.flipH && !t.flipV) return image;
  const double q = std::isfinite(t.rotateDeg) ? std::round(t.rotateDeg / 90) : 0;
  const int turns = int(std::fmod(std::fmod(q, 4) + 4, 4));
  QImage out = image.mirrored(t.flipH, t.flipV);
  if (turns != 0) out = out.transformed(QTransform().rotate(90.0 * turns));
  return out.isNull() ? image : out;
}

}  // namespace FrameCapture
