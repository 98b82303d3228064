#pragma once
// Search by picture: the services the library reads of footage
// understanding. Nothing is indexed yet, so these are their least forms:
// both searches answer no hits and both epochs stay at 0. The library calls
// them through its own seams (LibraryPanelState::Services), which tests fill
// with fakes. The models themselves are VisualModels.h.
//
// Thread contract: VisualSearch::search and SourceIndexer's
// search may run on any thread; the two indexers are QObjects of the main
// thread.

#include "Engine/Footage/VisualModels.h"
#include "Engine/Model/MediaSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace VisualSearch {

// A matched stretch of one file, in source seconds (start <= end).
struct Hit {
  QUrl url;
  double start = 0;
  double end = 0;
  float score = 0;
  double peakTime = 0;  // source second of the best frame
  bool operator==(const Hit&) const = default;
};

// The best `limit` hits of the query among the indexed frames of `urls`, at
// most `perFile` from one file, best first. No hits in this build.
QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile);

}  // namespace VisualSearch

// The picture index of library files; `epoch` rises each time one file's
// index has been written.
class VisualIndex : public QObject {
  Q_OBJECT
  Q_PROPERTY(int epoch READ epoch NOTIFY epochChanged)
 public:
  static VisualIndex& shared();
  int epoch() const { return epoch_; }
  // Queues files for indexing; nothing in this build.
  void enqueue(const QList<QUrl>& urls);

 signals:
  void epochChanged(int epoch);

 private:
  int epoch_ = 0;
};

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
