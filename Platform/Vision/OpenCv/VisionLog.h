#pragma once
// Internal to the vision module: its Log:: lines (Platform/Log.h) go to the
// program's log through the doors the program hands over when it opens the
// module; to standard error before that.
//
// Thread contract: attach() once, before the module's functions run; the
// log on any thread.

#include "Platform/Vision/VisionModule.h"

namespace VisionLog {

void attach(const VisionModule::LogDoors& doors);

}  // namespace VisionLog
