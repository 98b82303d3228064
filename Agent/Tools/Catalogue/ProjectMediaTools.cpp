#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> projectMediaTools()
{
    return {
        tool("get_project_state",
            R"(Returns the current state: canvas ratio, the media library with ids, every clip (id, name, track, timelineStart, duration, trim, speed, grade), audio items, and motion and text clips. The description tells the model to call it first. Big projects (more than 50 assets or more than 100 timeline items) get a summary: the library collapses to a count, which the model pages with "get_media_library", and caption styles are left out. "detail": "full" overrides this when everything is needed. Without "detail" the choice is automatic: full when small, summary when big.)",
            {
                string("detail", R"("summary" or "full" — omit for automatic (full when small, summary when big))")
            }),
        tool("relink_to_sources",
            R"(Points library items and the timeline's audio and video at camera originals instead of edit proxies. A clip name such as "0250" resolves to the camera file in the folder passed whose name carries that number (the description's example is DSC_0250.MOV). Trim points stay the same; only the underlying files change.)",
            {
                string("folder", R"(Absolute path to the camera-originals folder, e.g. a card's DCIM folder under /Volumes)")
            },
            {"folder"}),
        tool("import_media",
            R"(Imports a file or a folder from disk. A folder is walked recursively by default, because camera cards bury media in DCIM and PRIVATE folders. Small imports of at most 10 files are placed automatically at the end of V1, with audio on A1, and the description forbids a follow-up "add_media_to_timeline" for them. Bigger ingests land in the library only. For those the model is told to study them first ("delegate_research" and "write_footage_notes") and then build the cut with "assemble_cut". "placeOnTimeline" forces placement on or off in either case. Links (Google Drive, Dropbox, any direct URL) go to "import_from_url"; the description tells the model never to claim that it cannot fetch remote files.)",
            {
                boolean("recursive", R"(Folder mode: walk subfolders too (default true))"),
                boolean("placeOnTimeline", R"(Force placement on/off (default: auto — on for ≤10 files))"),
                string("path", R"(Absolute path to a media file or folder, ~ allowed)")
            },
            {"path"}),
        tool("set_canvas_ratio",
            R"(Sets the canvas aspect ratio to one of "16:9" (YouTube), "9:16" (TikTok, Reels, Shorts), "1:1" (square) or "4:3". The allowed values are listed in the descriptions, not in an enum.)",
            {
                string("ratio", R"(16:9, 9:16, 1:1, or 4:3)")
            },
            {"ratio"}),
        tool("set_frame_rate",
            R"(Conforms the timeline to a frame rate, which is what the preview and every export render at. Sources keep their own rates and are conformed at render time, so a 50 fps and a 60 fps clip share a 24 fps sequence without transcoding. The description glosses the rates: 24 film, 25 PAL/broadcast, 30 web default, 23.976 and 29.97 NTSC, 50 and 60 high-frame-rate delivery. It tells the model to ask before changing the rate of a project that already has an export the user liked.)",
            {
                number("fps", R"(Frames per second: 23.976, 24, 25, 29.97, 30, 50, or 60)")
            },
            {"fps"}),
        tool("set_track_lock",
            R"(Locks or unlocks one timeline track. A locked track rejects every edit (trims, moves, ripples, assembles). When a tool reports a locked track, this tool opens it, and the description tells the model always to say that it is unlocking and why. Track 0 is V1 or A1, 1 is V2 or A2, and so on.)",
            {
                string("kind", R"('video' or 'audio')"),
                number("track", R"(Track index, 0-based (0 = V1/A1))"),
                boolean("locked", R"(true locks, false unlocks)")
            },
            {"kind", "track", "locked"}),
        tool("new_project",
            R"(Starts a fresh, empty project: a real new document, not a cleared timeline. The current project is left as it was on disk, and the media library of the new project starts empty, so anything it needs is imported again. The name defaults to 'New project'.)",
            {
                string("name", R"(Project name; omit for 'New project')")
            }),
        tool("import_from_url",
            R"(Downloads a video, audio file or image from a direct link and imports it. Google Drive and Dropbox share links are rewritten to their download form. The file must be publicly reachable. A link behind a sign-in returns an error that tells the model to ask the user to download the file and give its path. One URL per call; large files take a while.)",
            {
                string("url", R"(The link to fetch)"),
                boolean("placeOnTimeline", R"(Place it on the timeline as well as the library (default true))")
            },
            {"url"}),
        tool("attach_source",
            R"(Attaches a drive, card or folder as a footage source without importing it. The library browses it, and qor starts looking through every clip in the background (a few dozen frames each, at low priority). The description tells the model to use it as soon as the user mentions footage on a card, SSD, Drive or the outside asset service ('my SD card', '~/Footage/Trip'). With both properties omitted it returns the list of mounted drives.)",
            {
                string("path", R"(Folder or volume path, e.g. a drive under /Volumes or ~/Movies/Shoot)"),
                string("name", R"(Or the name of a mounted drive as the user says it)")
            }),
        tool("get_media_library",
            R"(Pages through the media library in compact rows (id, name, duration, resolution, fps, bpm, hasNotes) with "offset" and "limit", so that hundreds of files can be browsed without dumping them all. "get_project_state" points here on big libraries.)",
            {
                number("offset", R"(Row to start from (default 0))"),
                number("limit", R"(Rows per page, max 50 (default 50))"),
                string("filter", R"(video | audio | image — omit for everything)"),
                boolean("notesOnly", R"(Only assets that already have footage notes)")
            }),
        tool("list_files",
            R"(Browses the file system read-only. It lists a folder's contents (folders, media files, .cube LUTs, sizes) so that the model can find assets that the user described by location (external drives under /Volumes, b-roll packs, overlay packs, LUT folders), then import them with "import_media" or "import_lut".)",
            {
                string("path", R"(Absolute folder path, ~ allowed. Defaults to /Volumes (external drives))")
            }),
    };
}

}  // namespace ToolFamilies
