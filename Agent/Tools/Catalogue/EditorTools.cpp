#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> editorTools() {
  return {
      tool(
          "preview_cut",
          R"(A look at a V1 cut before a transition is generated: returns the two real boundary frames side by side, the last frame before the cut and the first after it. ALWAYS call it before generate_transition and write the transition prompt from what these frames show: the footage at a cut is often b-roll, not what the speaker talks about. Name the cut by atCutSeconds or by afterClipId (the clip whose outgoing edge it is).)",
          {number("atCutSeconds",
                  R"(The V1 cut to inspect (a clip's end that butts the next clip's start))"),
           string("afterClipId", R"(Or: the V1 clip whose outgoing edge to inspect)")}),
      tool("seek", R"(Moves the playhead to a time in seconds.)",
           {number("seconds", R"(Target time)")}, {"seconds"}),
      tool("play_pause", R"(Toggles playback.)", {}),
      tool("undo", R"(Undoes the last edit.)", {}),
      tool("redo", R"(Redoes the last undone edit.)", {}),
      tool(
          "export_video",
          R"(Exports the project to the user's export folder. Formats: "mp4" (H.264, the default), "hevc" (H.265 in MP4), "mov" (H.264 QuickTime), "prores" (ProRes 422 MOV, for finishing), "audio" (M4A, sound only). Resolutions: "720p", "1080p" (the default), "4K", "canvas" (the exact canvas size). The aspect ratio always follows the canvas. Optional file name without extension. Afterwards call inspect_export before telling the user the file is ready.)",
          {string("format", R"(mp4, hevc, mov, prores, or audio)"),
           string("resolution", R"(720p, 1080p, 4K, or canvas)"),
           string("filename", R"(Output file name without extension)")}),
      tool(
          "cancel_export",
          R"(Stops the export that is rendering (wrong format, wrong resolution, a change of mind) and discards the partial file. With nothing exporting it does nothing.)",
          {}),
      tool(
          "inspect_export",
          R"(Proves a delivered file. Probes the last export, or path, for duration, dimensions, fps, codecs and file size, and decodes every video frame (decodeOK false, with the error, when the file is truncated or corrupt). Measures the audio (peak and RMS in dBFS, an integrated loudness estimate, silent seconds) and returns a strip of start, middle and end frames. Call it after export_video BEFORE telling the user the file is ready.)",
          {string("path",
                  R"(Absolute path to a rendered file; defaults to the most recent export)")}),
      tool(
          "write_plan",
          R"(Writes or rewrites the project's edit plan as markdown and runs the plan validator on it. The plan is an editorial document covering story and payoff, the select list with timecodes, the cuts, rhythm, sound, music, colour, captions, the ending, and a kill list of what is out; at least 60 lines and 10 timecodes, ending with a line reading PLAN_COMPLETE, and naming no tool. Returns status "validated" (ready for a person to approve) or "draft" with the exact violations to fix. After a validated plan, END THE TURN and tell the user the plan is ready to approve. While a plan is unapproved, editing tools refuse with plan_not_approved.)",
          {string("markdown", R"(The whole plan, markdown)")}, {"markdown"}),
      tool(
          "get_plan",
          R"(Returns the project's edit plan: markdown, status ("draft", "validated" or "approved"), and the validator's violations and warnings.)",
          {}),
      tool(
          "approve_plan",
          R"(Approves the validated plan so editing may begin. For the person driving qor: the approve-plan control in the chat, or an MCP client. The editing agent cannot approve its own plan.)",
          {}),
      tool(
          "list_skills",
          R"(Lists the editorial skills on disk by name and size: the built-in editorial doctrine (priorities, story, selection, cuts, rhythm, sound, colour, genre packs and more) plus the user's own markdown files in the XDG data folder (~/.local/share/qor-video/skills/ on Linux). read_skill reads one.)",
          {}),
      tool(
          "read_skill", R"(Reads one editorial skill by its full name (such as '05-sound') or its short name (such as 'sound'). The plan phase of a big job already has the core set inlined; read the others when a decision in their area comes up.)",
          {string("name", R"(Skill name from list_skills)")}, {"name"}),
  };
}

}  // namespace ToolFamilies
