#pragma once
// The outcome of one media import and the one line the user reads about it.

#include <QString>

#include <optional>

namespace MediaScan {

struct Report {
  int imported = 0;          // files added to the library
  int placedOnTimeline = 0;  // clips laid on the timeline
  int folders = 0;           // folders expanded
  int skipped = 0;           // files not taken in (not media, or no importer in this build)
  int unreadable = 0;        // files that could not be read
  bool hitCap = false;       // the import stopped at its file limit
  std::optional<QString> diskFailure;  // why a copy to disk failed

  bool operator==(const Report&) const = default;

  // The user-facing summary, or nothing when nothing needs saying.
  std::optional<QString> message() const;
};

}  // namespace MediaScan
