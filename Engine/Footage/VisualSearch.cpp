#include "Engine/Footage/VisualSearch.h"

namespace VisualSearch {

QList<Hit> search(const QString&, const QList<QUrl>&, int, int) { return {}; }

}  // namespace VisualSearch

VisualIndex& VisualIndex::shared() {
  static VisualIndex* index = new VisualIndex;  // lives for the process
  return *index;
}

void VisualIndex::enqueue(const QList<QUrl>&) {}

SourceIndexer& SourceIndexer::shared() {
  static SourceIndexer* indexer = new SourceIndexer;  // lives for the process
  return *indexer;
}

void SourceIndexer::ensure(const QList<MediaSource>&) {}

QList<VisualSearch::Hit> SourceIndexer::search(const QString&, const QList<MediaSource>&, int,
                                               int) {
  return {};
}
