#include "Engine/Library/MediaScan.h"

namespace MediaScan {

std::optional<QString> Report::message() const {
  if (diskFailure) return *diskFailure;
  if (imported == 0 && skipped > 0)
    return skipped == 1
               ? QStringLiteral("1 file not imported: media import isn't built yet")
               : QStringLiteral("%1 files not imported: media import isn't built yet").arg(skipped);
  if (imported == 0 && unreadable > 0)
    return unreadable == 1 ? QStringLiteral("That file could not be read")
                           : QStringLiteral("%1 files could not be read").arg(unreadable);
  return std::nullopt;
}

}  // namespace MediaScan
