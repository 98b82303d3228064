#include "Engine/WebMotion/Framing.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace WebMotionBaker {

std::optional<Framing> Framing::measure(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  constexpr int columns = 96;
  const int rows = std::max(1, int(double(image.height()) / image.width() * columns));
  QImage small(columns, rows, QImage::Format_RGBA8888_Premultiplied);
  small.fill(0);
  {
    QPainter painter(&small);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, columns, rows), image);
  }
  auto pixel = [&](int x, int y) {
    const uchar* p = small.constScanLine(y) + x * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<std::array<int, 4>, 4> corners = {
      pixel(0, 0), pixel(columns - 1, 0), pixel(0, rows - 1), pixel(columns - 1, rows - 1)};
  std::array<int, 4> background = corners[0];
  int best = 0;
  for (const auto& c : corners) {
    const int n = int(std::count(corners.begin(), corners.end(), c));
    if (n > best) {
      best = n;
      background = c;
    }
  }
  int minX = columns, maxX = -1, minY = rows, maxY = -1;
  qint64 count = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const auto p = pixel(x, y);
      int difference = 0;
      for (int c = 0; c < 4; ++c) difference += std::abs(p[c] - background[c]);
      if (difference <= 48) continue;
      ++count;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (count == 0) return Framing{};
  return Framing{double(maxX - minX + 1) / columns, double(maxY - minY + 1) / rows,
                 double(count) / (double(columns) * rows)};
}

QString Framing::note(int document, int of) const {
  const QString name = of < 2 ? QStringLiteral("the document")
                              : QStringLiteral("document %1 of %2").arg(document).arg(of);
  QString text = QStringLiteral("FRAMING: at its midpoint ") + name +
                 QString::asprintf(
                     " fills a box %.0f%% wide \u00D7 %.0f%% tall; %.1f%% of the frame's pixels "
                     "are content.",
                     width * 100, height * 100, coverage * 100);
  if ((width < 0.3 && height < 0.3) || coverage < 0.03) {
    double s = width >= 0.05 ? std::max(0.5 / width, 1.5) : 10;
    s = std::min(s, 4.0);
    text += QString::asprintf(
        " TOO SMALL \u2014 the reference frames its subject at 40-70%% of the width and 5-25%% of "
        "the pixels. Scale the whole document up (wrap everything in one div with "
        "transform:scale(%.1f); transform-origin:center) or design at canvas scale: headline "
        "110-150px, button ~400px wide, mock 45-70%% of the frame. Fix with update_motion_clip, "
        "then inspect_motion.",
        s);
  } else {
    text += QStringLiteral(" That is product-video scale.");
  }
  return text;
}

QString Framing::sidecar(const Job& job) {
  return directory() + u'/' + job.key() + QStringLiteral(".framing.json");
}

QJsonObject Framing::toJson() const {
  return {{QStringLiteral("width"), width},
          {QStringLiteral("height"), height},
          {QStringLiteral("coverage"), coverage}};
}

std::optional<Framing> Framing::fromJson(const QJsonObject& object) {
  const QJsonValue w = object.value(QStringLiteral("width"));
  const QJsonValue h = object.value(QStringLiteral("height"));
  const QJsonValue c = object.value(QStringLiteral("coverage"));
  if (!w.isDouble() || !h.isDouble() || !c.isDouble()) return std::nullopt;
  return Framing{w.toDouble(), h.toDouble(), c.toDouble()};
}

}  // namespace WebMotionBaker
