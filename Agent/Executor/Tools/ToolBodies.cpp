#include "Agent/Executor/Tools/ToolBodies.h"

#include "Agent/Executor/Tools/ImportTools.h"

namespace ToolBodies {

const QList<Family>& families() {
  static const QList<Family> kFamilies{
      {"placement", PlacementTools::registerBodies},
      {"move and link", MoveLinkTools::registerBodies},
      {"split and delete", SplitDeleteTools::registerBodies},
      {"transport", TransportTools::registerBodies},
      {"plan and skills", PlanSkillTools::registerBodies},
      {"transitions and markers", TransitionMarkerTools::registerBodies},
      {"trim", TrimTool::registerBodies},
      {"clip properties", ClipPropertyTools::registerBodies},
      {"sound shaping", SoundShapingTools::registerBodies},
      {"project settings", ProjectSettingsTools::registerBodies},
      {"insert, replace and gaps", InsertReplaceGapTools::registerBodies},
      {"import", ImportTools::registerBodies},
      // Delivery and housekeeping.
      {"sound measurement", SoundMeasureTools::registerBodies},
      {"LUTs and cameras", LutCameraTools::registerBodies},
      {"files", FileTools::registerBodies},
      {"export", ExportTools::registerBodies},
  };
  return kFamilies;
}

Table all() {
  Table bodies;
  for (const Family& f : families()) f.registerBodies(bodies);
  return bodies;
}

}  // namespace ToolBodies
