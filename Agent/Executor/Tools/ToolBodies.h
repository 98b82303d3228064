#pragma once
// How a family of tools hands its bodies to the dispatch: each family has a
// registration function that adds its bodies by tool name, and the dispatch
// calls every family's function once when it builds its table. A name the
// table does not list is ignored there.

#include "Agent/Executor/ToolDispatch.h"

#include <QHash>
#include <QString>

namespace ToolBodies {

using Table = QHash<QString, ToolDispatch::Body>;

}  // namespace ToolBodies

// The families of the timeline editing tools (this folder).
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
