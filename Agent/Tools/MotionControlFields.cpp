#include "Agent/Tools/MotionControlFields.h"

#include "Engine/Model/MotionLayer.h"
#include "Engine/Model/MotionSpec.h"

namespace MotionControlFields {

const QStringList& numberFields() { return MotionLayer::controlNumberFields(); }
const QStringList& stringFields() { return MotionLayer::controlStringFields(); }
const QStringList& specFields() { return MotionSpec::controlSpecFields(); }

}  // namespace MotionControlFields
