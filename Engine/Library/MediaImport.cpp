#include "Engine/Library/MediaImport.h"

namespace MediaImport {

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
