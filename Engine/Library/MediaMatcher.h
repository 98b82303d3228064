#pragma once
// Finding moved media by name. The user points at one file or one folder;
// the matcher looks there (and below, at most six levels down) for files
// with the names of the missing ones, compared without regard to case, and
// answers which missing file should now point where.
//
// Rules: the search root is the picked folder, or the folder holding the
// picked file, which itself counts as found under its own name (the user's
// choice wins, whatever its size). The walk is depth first in name order,
// skips hidden entries and never follows a link into a folder; folders are
// never taken for files; it ends after 40,000 entries, or as soon as every
// missing file is settled. A missing file is settled by a file of its name
// whose size equals the size the library recorded for it; without a
// recorded size, by the first file of its name. When no file of the name
// has the recorded size, the first of the name is taken. A found file that
// is the missing file itself (it came back where it was) is left out.
//
// Thread contract: plain functions without state; the walk blocks for its
// length (run it on a worker) and stops early when `cancel` is set.

#include "Platform/Cancel.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <optional>

namespace MissingMediaMatcher {

inline constexpr int kMaxDepth = 6;           // the root's children are at depth 1
inline constexpr qint64 kMaxEntries = 40000;  // entries examined before the walk ends

struct Missing {
  QUrl url;
  std::optional<qint64> size;  // bytes, as the library recorded it
  bool operator==(const Missing&) const = default;
};

struct Match {
  QHash<QUrl, QUrl> relinks;  // missing URL -> found URL
  qint64 examined = 0;        // entries the walk looked at (0: no walk)
};

Match match(const QList<Missing>& missing, const QUrl& chosen, CancelFlag cancel = {});

}  // namespace MissingMediaMatcher
