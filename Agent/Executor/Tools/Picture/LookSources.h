#pragma once
// The colour tools' reference sources, filled from the agent side: the
// saved looks (ReferenceTools::store(), the process's look store unless a
// test set another) for a look's measurements, and the reference analysed
// last in this process (ReferenceTools::lastAnalysis()). The engine's
// ReferenceLook cannot see either, so the app installs these once at
// start-up; every executor of the process (the chat's and the bridge's)
// then reads the same sources.
//
// Thread contract: main thread, like the sources' readers.

namespace LookSources {

// Replaces ReferenceLook::sources() with the two above. Safe to call again.
void install();

}  // namespace LookSources
