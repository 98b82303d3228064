#pragma once
// The motion-clip fields an inspector control may target, as the motion
// document model accepts them. The system prompt lists them to the model.
// Unordered sets; callers sort when they need a stable order.

#include <QSet>
#include <QString>

namespace MotionControlFields {

const QSet<QString>& numberFields();  // 48 layer fields set by a number
const QSet<QString>& stringFields();  // 16 layer fields set by a string
const QSet<QString>& specFields();    // 2 spec-level fields (no layerIndex)

}  // namespace MotionControlFields
