#include "Agent/Executor/SnapshotOffline.h"

#include "Engine/Library/MediaAvailability.h"

namespace SnapshotOffline {

SnapshotOfflineMedia from(const MediaAvailability& tracker) {
  SnapshotOfflineMedia out;
  out.offlineURLs = tracker.offlineURLs();
  if (out.offlineURLs.isEmpty()) return out;
  for (const MediaAvailability::Place& place : tracker.places()) {
    SnapshotOfflineMedia::Place p;
    p.volumeName = place.volumeName;
    p.volumeMounted = !place.volumeName || tracker.isMounted(place.urls.first());
    p.urls = place.urls;
    out.places.append(p);
  }
  return out;
}

}  // namespace SnapshotOffline
