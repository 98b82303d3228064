#pragma once
// How a family of tools hands its bodies to the dispatch: each family has a
// registration function that adds its bodies by tool name, and the dispatch
// calls every family of `families()` once when it builds its table. A name
// the table does not list is ignored there.
//
// Every family writes the document through `EditTools::Edit`
// (EditToolSupport.h), so a call abandoned by its watchdog or by Stop writes
// nothing.

#include "Agent/Executor/ToolDispatch.h"

#include <QHash>
#include <QList>
#include <QString>

namespace ToolBodies {

using Table = QHash<QString, ToolDispatch::Body>;

struct Family {
  const char* name;
  void (*registerBodies)(Table& table);
};

// The editing tool families of this folder, in registration order.
const QList<Family>& families();

// Every body of every family, by tool name.
Table all();

}  // namespace ToolBodies

// The families (this folder).
namespace PlacementTools {
void registerBodies(ToolBodies::Table& table);  // "get_media_library", "add_media_to_timeline"
}
namespace MoveLinkTools {
void registerBodies(
    ToolBodies::Table& table);  // "move_clip", "separate_audio", "link_clips", "unlink_clip"
}
namespace SplitDeleteTools {
void registerBodies(
    ToolBodies::Table& table);  // "split_clip", "split_audio", "delete_clips", "ripple_delete"
}
namespace TransportTools {
void registerBodies(
    ToolBodies::Table& table);  // "seek", "play_pause", "undo", "redo", "verify_timeline"
}
namespace PlanSkillTools {
void registerBodies(ToolBodies::Table& table);  // "write_plan", "get_plan", "approve_plan",
                                                // "list_skills", "read_skill"
}
namespace TransitionMarkerTools {
void registerBodies(
    ToolBodies::Table& table);  // "add_transition", "remove_transition", "add_marker", "set_in_out"
}
namespace TrimTool {
void registerBodies(ToolBodies::Table& table);  // "trim_clip"
}
namespace ClipPropertyTools {
void registerBodies(ToolBodies::Table& table);  // "set_clip_speed", "set_clip_audio",
                                                // "set_clip_transform", "set_clip_opacity",
                                                // "set_clip_blend"
}
namespace SoundShapingTools {
void registerBodies(ToolBodies::Table& table);  // "set_volume_envelope", "duck_audio",
                                                // "quantize_cuts_to_beats"
}
namespace ProjectSettingsTools {
void registerBodies(ToolBodies::Table& table);  // "set_canvas_ratio", "set_frame_rate",
                                                // "set_track_lock", "new_project"
}
namespace InsertReplaceGapTools {
void registerBodies(ToolBodies::Table& table);  // "insert_at", "replace_audio", "close_gaps"
}
// Delivery and housekeeping: sound measurement, LUTs and cameras, files,
// export (their own headers).
namespace SoundMeasureTools {
void registerBodies(ToolBodies::Table& table);  // "measure_mix", "measure_audio"
}
namespace LutCameraTools {
void registerBodies(ToolBodies::Table& table);  // "list_luts", "import_lut", "detect_cameras"
}
namespace FileTools {
void registerBodies(ToolBodies::Table& table);  // "list_files"
}
namespace ExportTools {
void registerBodies(ToolBodies::Table& table);  // "export_video", "cancel_export",
                                                // "inspect_export"
}
// Text, captions and type: TextTools.h, CaptionTools.h, FontTools.h.
