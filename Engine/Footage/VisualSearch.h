#pragma once
// Search by picture over the frame index of library files, and the least
// form of the index of attached sources.
//
// A query phrase is embedded by the text encoder and scored against every
// indexed frame of each file (one matrix-vector product per file: rows and
// query are unit vectors, so a score is their cosine up to the rounding of
// the half-precision store). Per file, frames within kFloorBelowBest of the
// file's best score form spans: neighbours no more than kGapIntervals
// intervals apart join one span, which runs from half an interval before
// its first frame (not below 0) to half an interval after its last (not
// past the file's duration) and lasts at least kShortestSpan; a span's
// score and peak are those of its best frame (the earliest of equal ones).
// Over all files the spans are ranked, those below max(0.35 × best, 0.035)
// dropped.
//
// Thread contract: VisualSearch's functions run on any thread (search
// blocks for the text encoding and sidecar reads); the two indexers are
// QObjects of the main thread.

#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Model/MediaSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace VisualSearch {

inline constexpr float kFloorBelowBest = 0.03f;
inline constexpr double kGapIntervals = 1.6;
inline constexpr double kShortestSpan = 0.5;
inline constexpr float kShareOfBest = 0.35f;
inline constexpr float kLowestScore = 0.035f;

// A matched stretch of one file, in source seconds (0 <= start, start +
// kShortestSpan <= end).
struct Hit {
  QUrl url;
  double start = 0;
  double end = 0;
  float score = 0;
  double peakTime = 0;  // source second of the best frame
  bool operator==(const Hit&) const = default;
};

// The spans of one file for a query vector of 768 values, best first
// (equal scores in time order), at most `perFile`.
QList<Hit> spans(const std::vector<float>& query, const VisualFileIndex& index, const QUrl& url,
                 int perFile);
// The same from frames already scored: `count` scores and times, the
// sampling interval and the file's duration.
QList<Hit> spans(const float* scores, const float* times, qsizetype count, double interval,
                 double duration, const QUrl& url, int perFile);

// All files' spans ranked: best first (equal scores keep their order),
// those below max(kShareOfBest × best, kLowestScore) dropped, at most
// `limit`.
QList<Hit> rank(QList<Hit> hits, int limit);

// The neighbours search() calls; tests replace them.
struct Seams {
  // One unit vector of 768 values; throws VisualSearchError.
  std::function<std::vector<float>(const QString&)> embedText;
  // A file's index; null when it has none.
  std::function<std::shared_ptr<const VisualFileIndex>(const QUrl&)> index;
};
// The text encoder and the shared index.
Seams defaultSeams();

// The best `limit` hits of the query among the indexed frames of `urls`, at
// most `perFile` from one file, best first. Files without an index give
// nothing. Throws VisualSearchError when the query cannot be embedded.
QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile);
QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile,
                  const Seams& seams);

}  // namespace VisualSearch

// The picture index of attached sources.
class SourceIndexer : public QObject {
  Q_OBJECT
  Q_PROPERTY(int epoch READ epoch NOTIFY epochChanged)
 public:
  struct Progress {
    int done = 0, dense = 0, total = 0, skipped = 0;
    bool operator==(const Progress&) const = default;
  };
  static SourceIndexer& shared();
  int epoch() const { return epoch_; }
  // By root path; a source never indexed has no entry.
  const QHash<QString, Progress>& progress() const { return progress_; }
  // Queues the sources whose root exists for indexing; nothing in this build.
  void ensure(const QList<MediaSource>& sources);
  // Hits in the media files of `sources`; none in this build.
  static QList<VisualSearch::Hit> search(const QString& query, const QList<MediaSource>& sources,
                                         int limit, int perFile);

 signals:
  void epochChanged(int epoch);

 private:
  int epoch_ = 0;
  QHash<QString, Progress> progress_;
};
