#pragma once
// "capture_frame", "measure_frame" and "measure_clip" (CaptureTools.cpp):
// the rendered picture of the edit for the model to look at, and its
// numbers (IRE, channel means, saturation, clipping, histograms) for one
// frame or sampled evenly over one clip. They only read: the document and
// its history never change. Renders go through the call's colour
// renderer (ToolServices) on ClipColour's pool.
//
// Main thread; each body resumes there after its renders.

#include "Agent/Executor/Tools/ToolBodies.h"

namespace CaptureTools {

void registerTools(ToolBodies::Table& table);  // "capture_frame", "measure_frame",
                                               // "measure_clip"

// The capture's text: {"timeSeconds": t, "scopes": {...}} in that order
// and spacing, t in its shortest form with at least one decimal.
QString captureText(double timeSeconds, const QJsonObject& scopes);

}  // namespace CaptureTools
