#pragma once
// The colour tools' reference sources, filled from the agent side: the
// saved looks (the process's look store unless the installer names
// another) for a look's measurements, and the reference analysed
// last in the session `session` gives (the chat's executor's: forgotten
// when another project is opened). The engine's ReferenceLook cannot see
// either, so the app installs these once at start-up.

//
// Thread contract: main thread, like the sources' readers.

#include <functional>
#include <memory>

class StyleProfileStore;
struct ReferenceSession;

namespace LookSources {

// The session whose last analysis the colour tools read; none: no analysis.
using SessionSource = std::function<std::shared_ptr<const ReferenceSession>()>;

// Replaces ReferenceLook::sources() with the two above, the looks read
// from `looks` (none: StyleProfileStore::shared(); it must outlive the
// sources). Safe to call again.
void install(SessionSource session, const StyleProfileStore* looks = nullptr);

}  // namespace LookSources
