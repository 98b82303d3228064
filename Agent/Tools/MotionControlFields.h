#pragma once
// The motion-clip fields an inspector control may target, as the agent
// quotes and checks them. One vocabulary: these are the motion records' own
// ordered lists (MotionLayer::controlNumberFields() and friends), not a copy.

#include <QStringList>

namespace MotionControlFields {

const QStringList& numberFields();  // 48 layer fields set by a number
const QStringList& stringFields();  // 16 layer fields set by a string
const QStringList& specFields();    // 2 spec-level fields (no layerIndex)

}  // namespace MotionControlFields
