#include "Agent/Executor/Tools/ToolBodies.h"

#include "Agent/Executor/Tools/ImportTools.h"
#include "Agent/Executor/Tools/MusicSoundTools.h"
#include "Agent/Executor/Tools/VideoTools.h"
#include "Agent/Executor/Tools/VoiceCloneTools.h"
#include "Agent/Executor/Tools/VoiceTools.h"
// Looking at the picture: capture, measurement and colour reads.
#include "Agent/Executor/Tools/CaptureTools.h"
#include "Agent/Executor/Tools/ColorTools.h"
#include "Agent/Executor/Tools/EffectTools.h"
#include "Agent/Executor/Tools/GradeMatchTool.h"
#include "Agent/Executor/Tools/GradeTools.h"
// Motion graphics.
#include "Agent/Executor/Tools/MotionTools.h"
// Text, captions and type.
#include "Agent/Executor/Tools/CaptionTools.h"
#include "Agent/Executor/Tools/FontTools.h"
#include "Agent/Executor/Tools/TextTools.h"
// Footage and research.
#include "Agent/Executor/Tools/AssembleCutTool.h"
#include "Agent/Executor/Tools/FindShotsTool.h"
#include "Agent/Executor/Tools/FootageNotesTools.h"
#include "Agent/Executor/Tools/FootageSearchTools.h"
#include "Agent/Executor/Tools/MomentTools.h"
#include "Agent/Executor/Tools/ReferenceTools.h"
#include "Agent/Executor/Tools/ReframeTool.h"
#include "Agent/Executor/Tools/RelinkTool.h"
#include "Agent/Executor/Tools/ResearchTools.h"
#include "Agent/Executor/Tools/ScaffoldTool.h"
#include "Agent/Executor/Tools/SoundTools.h"
#include "Agent/Executor/Tools/SourceTools.h"
#include "Agent/Executor/Tools/StudyTools.h"
#include "Agent/Executor/Tools/SurveyTool.h"
#include "Agent/Executor/Tools/TakesTool.h"
#include "Agent/Executor/Tools/TranscriptTools.h"
#include "Agent/Executor/Tools/WatchTool.h"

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
      // Looking at the picture.
      {"capture and measurement", CaptureTools::registerBodies},
      {"colour reads", ColorTools::registerBodies},
      {"effects", EffectTools::registerBodies},
      {"grades", GradeTools::registerBodies},
      {"grade matching", GradeMatchTool::registerBodies},
      // Motion graphics.
      {"motion graphics", MotionTools::registerBodies},
      // Text, captions and type.
      {"text", TextTools::registerBodies},
      {"captions", CaptionTools::registerBodies},
      {"fonts", FontTools::registerBodies},
      // Footage and research.
      {"transcripts", TranscriptTools::registerBodies},
      {"footage notes", FootageNotesTools::registerBodies},
      {"footage search", FootageSearchTools::registerBodies},
      {"repeated takes", TakesTool::registerBodies},
      {"relink to camera files", RelinkTool::registerBodies},
      {"sound detection", SoundTools::registerBodies},
      {"watching", WatchTool::registerBodies},
      {"research", ResearchTools::registerBodies},
      {"footage survey", SurveyTool::registerBodies},
      {"cut assembly", AssembleCutTool::registerBodies},
      {"shots by picture", FindShotsTool::registerBodies},
      {"attached sources", SourceTools::registerBodies},
      {"music and sound effects", MusicSoundTools::registerBodies},
      {"moments", MomentTools::registerBodies},
      {"voice-over", VoiceTools::registerBodies},
      {"voice cleaning and cloning", VoiceCloneTools::registerBodies},
      {"video generation", VideoTools::registerBodies},
      {"reference looks", ReferenceTools::registerBodies},
      {"reframing", ReframeTool::registerBodies},
      {"shot studies", StudyTools::registerBodies},
      {"shot scaffolds", ScaffoldTool::registerBodies},
  };
  return kFamilies;
}

Table all() {
  Table bodies;
  for (const Family& f : families()) f.registerBodies(bodies);
  return bodies;
}

}  // namespace ToolBodies
