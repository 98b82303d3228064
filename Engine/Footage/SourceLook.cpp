#include "Engine/Footage/SourceLook.h"

#include "Platform/Vision/VisualSearchError.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace SourceLook {

namespace {

constexpr int kDim = VisualFileIndex::kDimension;

}  // namespace

Grid grid(double duration, int frames) {
  Grid g;
  if (!(duration > 0) || frames <= 0) return g;
  const double least = frames == kCoarse ? 1.0 : 2.0;
  g.interval = std::max(duration / frames, least);
  for (double t = std::min(0.5, duration / 2); t < duration; t += g.interval) g.times.append(t);
  return g;
}

Services defaultServices() {
  const VisualIndex::Services index = VisualIndex::defaultServices();
  Services s;
  s.index = [](const QUrl& url) { return VisualIndex::shared().index(url); };
  s.probe = index.probe;
  s.open = index.open;
  s.embed = index.embed;
  return s;
}

Looked look(const QString& path, int frames, const Services& services, const CancelFlag& stop) {
  Looked out;
  frames = std::max(1, frames);
  if (const std::shared_ptr<const VisualFileIndex> stored =
          services.index(QUrl::fromLocalFile(path));
      stored && stored->count() > 0 && stored->vectors.size() == size_t(stored->count()) * kDim) {
    const qsizetype count = stored->count();
    const qsizetype step = std::max<qsizetype>(1, count / frames);
    for (qsizetype i = 0; i < count; i += step) {
      out.times.push_back(stored->times[size_t(i)]);
      const auto from = stored->vectors.begin() + i * kDim;
      out.vectors.insert(out.vectors.end(), from, from + kDim);
    }
    out.duration = double(stored->duration);
    out.interval = double(step) * double(stored->interval);
    return out;
  }

  const VisualIndex::Probe probe = services.probe(path);
  if (!probe.duration || !std::isfinite(*probe.duration) || !(*probe.duration > kShortest) ||
      !probe.hasVideo)
    throw VisualSearchError::noPicture();
  const double duration = *probe.duration;
  const Grid g = grid(duration, frames);
  std::unique_ptr<VisualIndex::Frames> reader = services.open(path, stop);
  if (!reader) throw VisualSearchError::noPicture();

  QList<QImage> pictures;
  QList<double> times;
  for (double t : g.times) {
    if (stop.isCancelled()) throw CancelledError();
    QImage picture = reader->frame(t, g.interval / 2, QSize(kBox, kBox));
    if (picture.isNull()) continue;
    pictures.append(std::move(picture));
    times.append(t);
  }
  reader.reset();
  if (pictures.isEmpty()) throw VisualSearchError::noPicture();

  for (qsizetype from = 0; from < pictures.size(); from += VisualIndex::kBatch) {
    if (stop.isCancelled()) throw CancelledError();
    const qsizetype n = std::min<qsizetype>(VisualIndex::kBatch, pictures.size() - from);
    const std::vector<std::vector<float>> vectors = services.embed(pictures.mid(from, n));
    if (qsizetype(vectors.size()) != n)
      throw VisualSearchError::model(
          QStringLiteral("the image encoder gave %1 vectors for %2 pictures")
              .arg(vectors.size())
              .arg(n));
    for (qsizetype k = 0; k < n; ++k) {
      if (vectors[size_t(k)].size() != size_t(kDim))
        throw VisualSearchError::model(QStringLiteral("the image encoder gave %1 values, not %2")
                                           .arg(vectors[size_t(k)].size())
                                           .arg(kDim));
      out.times.push_back(float(times[from + k]));
      out.vectors.insert(out.vectors.end(), vectors[size_t(k)].begin(), vectors[size_t(k)].end());
    }
  }
  out.duration = duration;
  out.interval = g.interval;
  return out;
}

}  // namespace SourceLook
