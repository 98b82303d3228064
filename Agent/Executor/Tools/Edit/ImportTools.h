#pragma once
// "import_media" and "import_from_url" (ImportTools.cpp). Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Library/RemoteMedia.h"

namespace ImportTools {

void registerTools(ToolBodies::Table& table);  // "import_media", "import_from_url"

// The download settings "import_from_url" uses: its context's
// (ToolServices::importDownloads, where a test points them at its own
// folder and its loopback server), else the defaults (Downloads/qor, public
// addresses only).
RemoteMedia::Options downloadOptions(const ToolContext& context);

}  // namespace ImportTools
