#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> editorTools()
{
    return {
        tool("preview_cut",
            R"(A look at a V1 cut before a transition is generated: it returns the two real boundary frames side by side, the last frame before the cut and the first after it. The model is told always to call it before "generate_transition" and to write the transition prompt from what these frames show, since the footage at a cut is often b-roll rather than what the speaker talks about. The cut is named by "atCutSeconds" or by "afterClipId" (the clip whose outgoing edge it is).)",
            {
                number("atCutSeconds", R"(The V1 cut to inspect (a clip's end that butts the next clip's start))"),
                string("afterClipId", R"(Or: the V1 clip whose outgoing edge to inspect)")
            }),
        tool("seek",
            R"(Moves the playhead to a time in seconds.)",
            {
                number("seconds", R"(Target time)")
            },
            {"seconds"}),
        tool("play_pause",
            R"(Toggles playback.)",
            {}),
        tool("undo",
            R"(Undoes the last edit.)",
            {}),
        tool("redo",
            R"(Redoes the last undone edit.)",
            {}),
        tool("export_video",
            R"(Exports the project to the user's export folder in the format and resolution given (see Data model), with an optional file name without extension.)",
            {
                string("format", R"(mp4, hevc, mov, prores, or audio)"),
                string("resolution", R"(720p, 1080p, 4K, or canvas)"),
                string("filename", R"(Output file name without extension)")
            }),
        tool("cancel_export",
            R"(Stops the export that is rendering (wrong format, wrong resolution, a change of mind) and discards the partial file. With nothing exporting it does nothing.)",
            {}),
        tool("inspect_export",
            R"(Proves a delivered file. It probes the last export, or "path", for duration, dimensions, fps, codecs and file size, and decodes every video frame ("decodeOK" false, with the error, when the file is truncated or corrupt). It measures the audio (peak and RMS in dBFS, an integrated loudness estimate, silent seconds) and returns a strip of start, middle and end frames. The model is told to call it after "export_video" before telling the user that the file is ready.)",
            {
                string("path", R"(Absolute path to a rendered file; defaults to the most recent export)")
            }),
        tool("write_plan",
            R"(Writes or rewrites the project's edit plan as markdown and runs the plan validator on it (rules in Data model). It returns status "validated" (ready for a person to approve) or "draft" with the exact violations to fix. After a validated plan, the model is told to end the turn and tell the user that the plan is ready.)",
            {
                string("markdown", R"(The whole plan, markdown)")
            },
            {"markdown"}),
        tool("get_plan",
            R"(Returns the project's edit plan: markdown, status ("draft", "validated" or "approved"), and the validator's violations and warnings.)",
            {}),
        tool("approve_plan",
            R"(Approves the validated plan so that editing may begin. It is for the person driving qor: the approve-plan control in the chat, or an MCP client. The editing agent cannot approve its own plan, and the chat agent's tool list leaves this tool out (Part 4.110).)",
            {}),
        tool("list_skills",
            R"(Lists the editorial skills on disk (see Data model) by name and size; "read_skill" reads one.)",
            {}),
        tool("read_skill",
            R"(Reads one skill by name, by its full name (such as '05-sound') or its short name (such as 'sound'). The plan phase of a big job already has the core set of skills inlined; the others are read when a decision in their area comes up.)",
            {
                string("name", R"(Skill name from list_skills)")
            },
            {"name"}),
    };
}

}  // namespace ToolFamilies
