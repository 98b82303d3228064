#include "Engine/Footage/VisualSearch.h"

#include "Engine/Footage/VisualEmbedder.h"
#include "Engine/Footage/VisualSearchError.h"
#include "Platform/Blas.h"
#include "Platform/UserDefaults.h"

#include <QThread>

#include <algorithm>
#include <mutex>

namespace VisualSearch {

namespace {

constexpr int kDim = VisualFileIndex::kDimension;

bool byScore(const Hit& a, const Hit& b) { return a.score > b.score; }

}  // namespace

QList<Hit> spans(const std::vector<float>& query, const VisualFileIndex& index, const QUrl& url,
                 int perFile) {
  const qsizetype n = index.count();
  if (n == 0 || perFile <= 0 || query.size() != size_t(kDim) ||
      index.vectors.size() != size_t(n) * kDim)
    return {};
  std::vector<float> score(static_cast<size_t>(n));
  Blas::rowDots(index.vectors.data(), n, kDim, query.data(), score.data());
  return spans(score.data(), index.times.data(), n, double(index.interval), double(index.duration),
               url, perFile);
}

QList<Hit> spans(const float* score, const float* times, qsizetype n, double interval,
                 double duration, const QUrl& url, int perFile) {
  if (n <= 0 || perFile <= 0) return {};
  const float floor = *std::max_element(score, score + n) - kFloorBelowBest;
  const double half = interval / 2;
  const double gap = kGapIntervals * interval;
  QList<Hit> hits;
  qsizetype i = 0;
  while (i < n) {
    if (score[i] < floor) {
      ++i;
      continue;
    }
    qsizetype last = i, peak = i, j = i + 1;
    for (; j < n; ++j) {
      if (score[j] < floor || double(times[j]) - double(times[last]) > gap) break;
      if (score[j] > score[peak]) peak = j;
      last = j;
    }
    Hit hit;
    hit.url = url;
    hit.start = std::max(0.0, double(times[i]) - half);
    hit.end = std::max(hit.start + kShortestSpan, std::min(double(times[last]) + half, duration));
    hit.score = score[peak];
    hit.peakTime = times[peak];
    hits.append(hit);
    i = j;
  }
  std::stable_sort(hits.begin(), hits.end(), byScore);
  if (hits.size() > perFile) hits.resize(perFile);
  return hits;
}

QList<Hit> rank(QList<Hit> hits, int limit) {
  std::stable_sort(hits.begin(), hits.end(), byScore);
  if (hits.isEmpty()) return hits;
  const float threshold = std::max(kShareOfBest * hits.first().score, kLowestScore);
  QList<Hit> kept;
  for (const Hit& h : hits) {
    if (kept.size() >= limit) break;
    if (h.score >= threshold) kept.append(h);
  }
  return kept;
}

Seams defaultSeams() {
  Seams s;
  s.embedText = &VisualEmbedder::embedText;
  s.index = [](const QUrl& url) { return VisualIndex::shared().index(url); };
  return s;
}

QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile) {
  return search(query, urls, limit, perFile, defaultSeams());
}

QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile,
                  const Seams& seams) {
  static std::once_flag capped;
  std::call_once(capped, [] { Blas::setThreads(VisualModels::visualThreads()); });
  const std::vector<float> q = seams.embedText(query);
  if (q.size() != size_t(kDim))
    throw VisualSearchError::model(
        QStringLiteral("the text encoder gave %1 values, not %2").arg(q.size()).arg(kDim));
  QList<Hit> hits;
  for (const QUrl& url : urls) {
    const std::shared_ptr<const VisualFileIndex> index = seams.index(url);
    if (index) hits.append(spans(q, *index, url, perFile));
  }
  return rank(std::move(hits), limit);
}

}  // namespace VisualSearch

SourceIndexer& SourceIndexer::shared() {
  static SourceIndexer* indexer = new SourceIndexer;  // lives for the process
  return *indexer;
}

void SourceIndexer::ensure(const QList<MediaSource>&) {}

QList<VisualSearch::Hit> SourceIndexer::search(const QString&, const QList<MediaSource>&, int,
                                               int) {
  return {};
}
