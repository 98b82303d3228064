#include "Agent/Executor/Tools/MomentTools.h"

namespace MomentTools {

QJsonObject row(const MomentSearch::Moment&, const ProjectState&) { return {}; }

void registerBodies(ToolBodies::Table&) {}

}  // namespace MomentTools
