#pragma once
// Loose grade keys, as the agent or the inspector write them, applied to a
// grade record: each slider limited to its range, the LUT named (or
// removed), the camera log input found by a loose name, the wheels reset
// or pushed toward hex colours. A key that is absent or of the wrong type
// leaves its field alone.
//
// Thread contract: no shared state; any thread.

#include "Engine/Model/GradeSettings.h"

#include <QJsonObject>

namespace GradeInput {

void apply(const QJsonObject& input, GradeSettings& grade);

}  // namespace GradeInput
