#include "UI/Timeline/FilmstripLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace FilmstripLayout {

qreal tileWidth(qreal height) { return std::max(height * 16 / 9, kMinTileWidth); }

int frameCount(qreal width, qreal height) {
  const double count = std::ceil(width / tileWidth(height));
  if (!(count >= 1)) return 1;  // also a width that is not a number
  return int(std::min(count, double(kMaxTiles)));
}

int pixelHeight(qreal height) {
  const double q = std::round(height / 16);  // halves away from zero
  return std::max(int(q) * 16, 32);
}

double zoomStep(qreal pps) {
  const double exponent = std::floor(std::log2(std::max(pps, 1.0)) + 0.5);
  return std::exp2(exponent);
}

QList<double> tileTimes(const Strip& s) {
  QList<double> times;
  const int count = frameCount(s.width, s.height);
  const qreal tile = tileWidth(s.height);
  const double last = s.sourceStart + std::max(s.sourceDuration - kEndMargin, 0.0);
  times.reserve(count);
  for (int i = 0; i < count; ++i)
    times.append(std::min(s.sourceStart + i * tile / s.pps * s.rate, last));
  return times;
}

QString decimal(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = error == std::errc() ? QString::fromLatin1(buffer, int(end - buffer))
                                      : QString::number(value, 'g', 17);
  const bool plain =
      !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value);
  if (plain) text += QStringLiteral(".0");
  return text;
}

QString taskKey(const Strip& s) {
  const QString path = s.url.isLocalFile() ? s.url.toLocalFile() : s.url.toString();
  const QChar bar = QLatin1Char('|');
  return path + bar + decimal(s.sourceStart) + bar + decimal(s.sourceDuration) + bar +
         decimal(s.rate) + bar + decimal(zoomStep(s.pps)) + bar +
         QString::number(qint64(s.height)) + bar + QString::number(frameCount(s.width, s.height));
}

}  // namespace FilmstripLayout
