#include "UI/Timeline/WaveformBars.h"

#include "Engine/Playback/WaveformCache.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace WaveformBars {

QList<QRectF> bars(const QList<float>& peaks, double sourceStart, double sourceDuration, qreal w,
                   qreal h) {
  QList<QRectF> out;
  if (peaks.isEmpty() || !(w > 1)) return out;
  const double perPoint = sourceDuration / w;  // source seconds per point
  out.reserve(qsizetype(std::ceil(w / kBarStep)));
  for (qreal x = 0; x < w; x += kBarStep) {
    const double at = (sourceStart + x * perPoint) * 100;
    double amplitude = 0;
    if (std::isfinite(at) && at >= 0 && at < double(peaks.size()))
      amplitude = std::min(std::sqrt(std::max(0.0, double(peaks[qsizetype(at)]))), 1.0);
    const qreal height = std::max(amplitude * h, 1.0);
    out.append(QRectF(x, h - height, kBarWidth, height));
  }
  return out;
}

}  // namespace WaveformBars

const QList<float>* WaveformPeaks::peaks(const QUrl& url) {
  const QString path = url.toLocalFile().isEmpty() ? url.toString() : url.toLocalFile();
  const auto hit = done_.constFind(path);
  if (hit != done_.cend()) return hit->has_value() ? &**hit : nullptr;
  if (!loading_.contains(path)) {
    loading_.insert(path);
    load(url);
  }
  return nullptr;
}

void WaveformPeaks::forgetFailures(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString path = url.toLocalFile().isEmpty() ? url.toString() : url.toLocalFile();
    if (const auto hit = done_.constFind(path); hit != done_.cend() && !hit->has_value())
      done_.erase(hit);
    if (loading_.contains(path)) retry_.insert(path);
  }
}

void WaveformPeaks::load(QUrl url) {
  const QString path = url.toLocalFile().isEmpty() ? url.toString() : url.toLocalFile();
  auto task = [](QPointer<WaveformPeaks> self, QUrl url, QString path) -> QCoro::Task<> {
    std::optional<QList<float>> result = co_await WaveformCache::shared().peaks(url);
    if (!self) co_return;
    self->loading_.remove(path);
    const bool cameBack = self->retry_.remove(path);
    if (result || !cameBack) self->done_.insert(path, std::move(result));
    emit self->loaded();
  };
  task(QPointer<WaveformPeaks>(this), std::move(url), path);
}
