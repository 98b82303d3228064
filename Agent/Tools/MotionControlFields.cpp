#include "Agent/Tools/MotionControlFields.h"

#include "Engine/Motion/MotionLayer.h"
#include "Engine/Motion/MotionSpec.h"

namespace MotionControlFields {

const QStringList& numberFields() { return MotionLayer::controlNumberFields(); }
const QStringList& stringFields() { return MotionLayer::controlStringFields(); }
const QStringList& specFields() { return MotionSpec::controlSpecFields(); }

}  // namespace MotionControlFields
