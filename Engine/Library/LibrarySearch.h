#pragma once
// The library panel's name search, and where the library panel's search and
// the agent's moment search find a Vavoz asset on the user's machine.

#include "Engine/Sources/Vavoz.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace LibrarySearch {

// Whether every word of `query` (split at white space) is in `name`, both
// case-folded: "beach day" finds "Day at the Beach.mov". An empty query
// matches nothing.
bool nameMatches(const QString& name, const QString& query);

// The file of a Vavoz asset on its drive mounted at `mount`, when it exists
// there: the asset's path (one leading "/" dropped) joined to the mount,
// named under the mount as given. A path that leaves the mount, lexically
// ("..") or once its links are resolved, is no file of the drive and gives
// nothing; so do a missing mount and a folder.
std::optional<QUrl> fileOnDrive(const std::optional<QString>& mount, const Vavoz::Asset& asset);

}  // namespace LibrarySearch
