#pragma once
// "import_media" and "import_from_url" (ImportTools.cpp). Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Library/RemoteMedia.h"

namespace ImportTools {

void registerTools(ToolBodies::Table& table);  // "import_media", "import_from_url"

// The download settings "import_from_url" uses: the defaults (Downloads/qor,
// public addresses only) unless a test points them at its own folder and
// its loopback server.
RemoteMedia::Options& downloadOptions();

}  // namespace ImportTools
