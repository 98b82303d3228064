#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> projectMediaTools() {
  return {
      tool(
          "get_project_state",
          R"(Returns the current project state: canvas ratio, the media library with ids, every clip (id, name, track, timelineStart, duration, trim, speed, grade), audio items, and motion and text clips. ALWAYS call this first, before the first edit, and again after each batch of edits. Big projects (more than 50 library assets or more than 100 timeline items) get a SUMMARY: the library collapses to a count, which you page with get_media_library, and caption styles are left out. Pass detail "full" when you need everything. Without detail the choice is automatic: full when the project is small, summary when it is big.)",
          {string(
              "detail",
              R"("summary" or "full" — omit for automatic (full when small, summary when big))")}),
      tool(
          "relink_to_sources",
          R"(Points library items and the timeline's audio and video at the camera originals instead of edit proxies. A clip name such as "0250" resolves to the camera file in the folder you pass whose name carries that number (for example DSC_0250.MOV). Trim points stay exactly the same; only the underlying files change.)",
          {string(
              "folder",
              R"(Absolute path to the camera-originals folder, e.g. a card's DCIM folder under /media/<user>, /run/media/<user> or /mnt)")},
          {"folder"}),
      tool(
          "import_media",
          R"(Imports a media file or a whole folder from disk. A folder is walked recursively by default, because camera cards bury media in DCIM and PRIVATE folders. Small imports (10 files or fewer) are placed automatically at the end of V1, with their audio on A1: do NOT call add_media_to_timeline for them afterwards, they are already on the timeline. Bigger ingests land in the LIBRARY ONLY: study them first (delegate_research, write_footage_notes), then build the cut with assemble_cut. placeOnTimeline forces placement on or off in either case. Links (Google Drive, Dropbox, any direct URL) go to import_from_url; never claim you cannot fetch remote files.)",
          {boolean("recursive", R"(Folder mode: walk subfolders too (default true))"),
           boolean("placeOnTimeline",
                   R"(Force placement on/off (default: auto — on for ≤10 files))"),
           string("path", R"(Absolute path to a media file or folder, ~ allowed)")},
          {"path"}),
      tool(
          "set_canvas_ratio",
          R"(Sets the canvas aspect ratio: "16:9" (YouTube), "9:16" (TikTok, Reels, Shorts), "1:1" (square) or "4:3".)",
          {string("ratio", R"(16:9, 9:16, 1:1, or 4:3)")}, {"ratio"}),
      tool(
          "set_frame_rate",
          R"(Conforms the timeline to a frame rate; the preview and every export render at it. Sources keep their own rates and are conformed at render time, so a 50 fps and a 60 fps clip share a 24 fps sequence without transcoding. Rates: 24 film, 25 PAL/broadcast, 30 web default, 23.976 and 29.97 NTSC, 50 and 60 high-frame-rate delivery. Ask before changing the rate of a project that already has an export the user liked.)",
          {number("fps", R"(Frames per second: 23.976, 24, 25, 29.97, 30, 50, or 60)")}, {"fps"}),
      tool(
          "set_track_lock",
          R"(Locks or unlocks one timeline track. A locked track rejects every edit (trims, moves, ripples, assembles). When a tool reports a locked track, this tool opens it; always tell the user that you are unlocking it and why. Track 0 is V1 or A1, 1 is V2 or A2, and so on.)",
          {string("kind", R"('video' or 'audio')"),
           number("track", R"(Track index, 0-based (0 = V1/A1))"),
           boolean("locked", R"(true locks, false unlocks)")},
          {"kind", "track", "locked"}),
      tool(
          "new_project",
          R"(Starts a fresh, empty project: a real new document, not a cleared timeline. The current project is left as it was on disk, and the new project's media library starts empty, so anything it needs is imported again. The name defaults to 'New project'.)", {string("name", R"(Project name; omit for 'New project')")}),
      tool(
          "import_from_url",
          R"(Downloads a video, audio file or image from a direct link and imports it. Google Drive and Dropbox share links are rewritten to their download form automatically. The file must be publicly reachable: a link behind a sign-in returns an error, and then you ask the user to download the file and give you its path. One URL per call; large files take a while.)",
          {string("url", R"(The link to fetch)"),
           boolean("placeOnTimeline",
                   R"(Place it on the timeline as well as the library (default true))")},
          {"url"}),
      tool(
          "attach_source",
          R"(Attaches a drive, card or folder as a footage source WITHOUT importing it. The library browses it, and qor starts looking through every clip in the background (a few dozen frames each, at low priority). Use it as soon as the user mentions footage on a card, SSD, Drive or the outside asset service ('my SD card', '~/Footage/Trip'). With both path and name omitted it changes nothing and returns the list of mounted drives.)",
          {string(
               "path",
               R"(Folder or drive path, e.g. a drive under /media/<user>, /run/media/<user> or /mnt, or ~/Videos/Shoot)"),
           string("name", R"(Or the name of a mounted drive as the user says it)")}),
      tool(
          "get_media_library",
          R"(Pages through the media library in compact rows (id, name, duration, resolution, fps, bpm, hasNotes) with offset and limit, so hundreds of files can be browsed without dumping them all. get_project_state points here on big libraries. At most 50 rows per call.)",
          {number("offset", R"(Row to start from (default 0))"),
           number("limit", R"(Rows per page, max 50 (default 50))"),
           string("filter", R"(video | audio | image — omit for everything)"),
           boolean("notesOnly", R"(Only assets that already have footage notes)")}),
      tool("list_files", R"(Browses the file system, read-only. Lists a folder's contents (folders, media files, .cube LUTs, sizes) so you can find assets the user described by location: external drives (mounted under /media/<user>, /run/media/<user> or /mnt on Linux), b-roll packs, overlay packs, LUT folders. Then import them with import_media or import_lut.)", {string("path", R"(Absolute folder path, ~ allowed. Defaults to the first mounted drive under /media/<user> or /run/media/<user>, else the Videos folder)")}),
  };
}

}  // namespace ToolFamilies
