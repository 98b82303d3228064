#pragma once
// The launch notice after a process that did not quit normally (the crash
// sentry's verdict): that qor quit unexpectedly, and what the launch's
// restore brought back. Shown in the window's notice, on the home or the
// editor, whichever the launch opens on.

#include "Engine/Persistence/ProjectPersistence.h"

#include <QString>

namespace CrashNotice {

// "qor quit unexpectedly last time. “Trip” was reopened from its last
// autosave." and the like, one sentence per kind of restore.
QString text(const ProjectPersistence::LaunchRestore& restore);

}  // namespace CrashNotice
