#include "Agent/Executor/Tools/ToolBodies.h"

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Delivery/ListFilesTool.h"

#include "Agent/Executor/Tools/Edit/ImportTools.h"
#include "Agent/Executor/Tools/Generation/MusicSoundTools.h"
#include "Agent/Executor/Tools/Generation/VideoTools.h"
#include "Agent/Executor/Tools/Generation/VoiceCloneTools.h"
#include "Agent/Executor/Tools/Generation/VoiceTools.h"
// Looking at the picture: capture, measurement and colour reads.
#include "Agent/Executor/Tools/Picture/CaptureTools.h"
#include "Agent/Executor/Tools/Picture/ColorTools.h"
#include "Agent/Executor/Tools/Picture/EffectTools.h"
#include "Agent/Executor/Tools/Picture/GradeMatchTool.h"
#include "Agent/Executor/Tools/Picture/GradeTools.h"
// Motion graphics.
#include "Agent/Executor/Tools/Motion/MotionTools.h"
// Text, captions and type.
#include "Agent/Executor/Tools/Text/CaptionTools.h"
#include "Agent/Executor/Tools/Text/FontTools.h"
#include "Agent/Executor/Tools/Text/TextTools.h"
// Footage and research.
#include "Agent/Executor/Tools/Footage/AssembleCutTool.h"
#include "Agent/Executor/Tools/Footage/FindShotsTool.h"
#include "Agent/Executor/Tools/Footage/FootageNotesTools.h"
#include "Agent/Executor/Tools/Footage/FootageSearchTools.h"
#include "Agent/Executor/Tools/Footage/MomentTools.h"
#include "Agent/Executor/Tools/Footage/RelinkTool.h"
#include "Agent/Executor/Tools/Footage/ResearchTools.h"
#include "Agent/Executor/Tools/Footage/SoundTools.h"
#include "Agent/Executor/Tools/Footage/SourceTools.h"
#include "Agent/Executor/Tools/Footage/SurveyTool.h"
#include "Agent/Executor/Tools/Footage/TakesTool.h"
#include "Agent/Executor/Tools/Footage/TranscriptTools.h"
#include "Agent/Executor/Tools/Footage/WatchTool.h"
#include "Agent/Executor/Tools/Picture/ReframeTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"

namespace ToolBodies {

const QList<Family>& families() {
  static const QList<Family> kFamilies{
      {"project state", ToolDispatch::registerTools},
      {"placement", PlacementTools::registerTools},
      {"move and link", MoveLinkTools::registerTools},
      {"split and delete", SplitDeleteTools::registerTools},
      {"transport", TransportTools::registerTools},
      {"plan and skills", PlanSkillTools::registerTools},
      {"transitions and markers", TransitionMarkerTools::registerTools},
      {"trim", TrimTool::registerTools},
      {"clip properties", ClipPropertyTools::registerTools},
      {"sound shaping", SoundShapingTools::registerTools},
      {"project settings", ProjectSettingsTools::registerTools},
      {"insert, replace and gaps", InsertReplaceGapTools::registerTools},
      {"import", ImportTools::registerTools},
      // Delivery and housekeeping.
      {"sound measurement", SoundMeasureTools::registerTools},
      {"LUTs and cameras", LutCameraTools::registerTools},
      {"files", ListFilesTool::registerTools},
      {"export", ExportTools::registerTools},
      // Looking at the picture.
      {"capture and measurement", CaptureTools::registerTools},
      {"colour reads", ColorTools::registerTools},
      {"effects", EffectTools::registerTools},
      {"grades", GradeTools::registerTools},
      {"grade matching", GradeMatchTool::registerTools},
      // Motion graphics.
      {"motion graphics", MotionTools::registerTools},
      // Text, captions and type.
      {"text", TextTools::registerTools},
      {"captions", CaptionTools::registerTools},
      {"fonts", FontTools::registerTools},
      // Footage and research.
      {"transcripts", TranscriptTools::registerTools},
      {"footage notes", FootageNotesTools::registerTools},
      {"footage search", FootageSearchTools::registerTools},
      {"repeated takes", TakesTool::registerTools},
      {"relink to camera files", RelinkTool::registerTools},
      {"sound detection", SoundTools::registerTools},
      {"watching", WatchTool::registerTools},
      {"research", ResearchTools::registerTools},
      {"footage survey", SurveyTool::registerTools},
      {"cut assembly", AssembleCutTool::registerTools},
      {"shots by picture", FindShotsTool::registerTools},
      {"attached sources", SourceTools::registerTools},
      {"music and sound effects", MusicSoundTools::registerTools},
      {"moments", MomentTools::registerTools},
      {"voice-over", VoiceTools::registerTools},
      {"voice cleaning and cloning", VoiceCloneTools::registerTools},
      {"video generation", VideoTools::registerTools},
      {"reference looks", ReferenceTools::registerTools},
      {"reframing", ReframeTool::registerTools},
      {"shot studies", StudyTools::registerTools},
      {"shot scaffolds", ScaffoldTool::registerTools},
  };
  return kFamilies;
}

}  // namespace ToolBodies
