#pragma once
// "list_luts", "import_lut" and "detect_cameras" (LutCameraTools.cpp).
// Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

namespace LutCameraTools {

void registerTools(ToolBodies::Table& table);  // "list_luts", "import_lut", "detect_cameras"

}  // namespace LutCameraTools
