#pragma once
// The snapshot's offline media, read from a media availability tracker: its
// offline files and its places, each with whether its volume is mounted.
// Main thread.

#include "Agent/Executor/ProjectSnapshot.h"

class MediaAvailability;

namespace SnapshotOffline {

SnapshotOfflineMedia from(const MediaAvailability& tracker);

}  // namespace SnapshotOffline
