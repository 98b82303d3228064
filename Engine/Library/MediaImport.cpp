#include "Engine/Library/MediaImport.h"

namespace MediaImport {

QCoro::Task<MediaScan::Report> importFiles(QList<QUrl> urls, ProjectStore& store,
                                           std::optional<Placement> placement) {
  Q_UNUSED(store);
  Q_UNUSED(placement);
  MediaScan::Report report;
  report.skipped = int(urls.size());
  co_return report;
}

void healLinkedPairs(ProjectStore& store) {
  Q_UNUSED(store);  // nothing yet
}

QCoro::Task<void> separateCombinedClips(ProjectStore& store) {
  Q_UNUSED(store);  // nothing yet
  co_return;
}

void warmTranscripts(ProjectStore& store, int limit) {
  Q_UNUSED(store);  // nothing yet
  Q_UNUSED(limit);
}

}  // namespace MediaImport
