#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> motionTools() {
  return {
      tool(
          "set_brand_kit",
          R"(Sets or updates the project's brand kit, the visual identity every later tool defaults to: motion accents, title fonts, logo slots and music prompts. Partial update: only the fields you pass change, and "none" clears a field. Once set, the kit is part of every project snapshot (brand in get_project_state).)",
          {string("logoAssetId",
                  R"(Image-library asset id of the logo (from get_media_library filter image))"),
           string("primaryHex", R"(Primary text/surface color, e.g. #F1ECE5)"),
           string("accentHex", R"(The accent — what titles, dots, and CTAs default to)"),
           string("fontName", R"(Display font family for titles (from list_fonts))"),
           string("musicStyle",
                  R"(A phrase folded into music prompts, e.g. 'warm lo-fi, no drums')")}),
      tool(
          "list_motion_templates",
          R"(Lists qor's curated motion templates: complete designed compositions (title cards, lower thirds, logo stings, end cards, stat counters and the like) with animation and controls already tuned. START HERE for any standard motion request: pass the id as template to create_motion_clip. For a bespoke piece, like (what you are about to make, in plain words) returns the 2 closest templates as full specs: derive from one, keeping its timing, curves, sizes and plate/chip vocabulary and changing content, position and colours. Never write a spec from a blank page.)",
          {string(
              "like",
              R"(What you're about to build, e.g. 'three-item list that builds in', 'price comparison card', 'callout arrow at the phone'. Returns the 2 closest templates as full specs to derive from.)")}),
      tool(
          "create_motion_clip",
          R"(Creates a motion-graphics clip and places it on the timeline, either from template (with text, subtext, colorHex and logoAssetId substitutions; the brand kit fills colorHex and logoAssetId when you omit them) or from a full MotionSpec in spec, where "@token" values resolve to design tokens. Pick the medium per shot: software or layout on screen (a website, app or editor mock, a form, a navigation bar, a button with a cursor, a dashboard, a chart, a table, a chat, typed text with a caret) is ONE web layer, {"kind":"web","html": a complete HTML document}, never a pile of rectangles and small text. Native layers (text, rect, circle, path, image) are for type-led pieces: titles, lower thirds, counters, quotes, kinetic words. The spec is motion-linted: an error refuses the write and carries the fix; warnings come back as lint. Returns the new clip id: call inspect_motion on it before you finish. Defaults: the playhead and the top video track.)",
          {string("name", R"(Short display name, e.g. 'Logo intro')"),
           string("prompt", R"(The user's plain-English ask, stored for later refinement)"),
           object("spec", R"(The MotionSpec object (omit when using template))"),
           string("template", R"(Template id from list_motion_templates)"),
           string("text", R"(Template substitution: fills the first text layer)"),
           string("subtext", R"(Template substitution: fills the second text layer)"),
           string("colorHex", R"(Template substitution: sets the template's accent control)"),
           string("logoAssetId", R"(Template substitution: image-library asset for the logo slot)"),
           number("atSeconds", R"(Timeline start; defaults to the playhead)"),
           number("track", R"(Video track index; defaults to the top track)")},
          {"name"}),
      tool(
          "update_motion_clip", R"(Changes a motion clip's spec: spec for a full rewrite, or patch (JSON-patch operations "replace"/"add"/"remove" with JSON-pointer paths, applied in order to the current spec; "/layers/-" appends a layer). A patch touches only what it names, so nothing else changes: prefer it for fixes. The spec is motion-linted like create_motion_clip. prompt is appended to the clip's stored story of requests.)",
          {string("clipId", R"(Motion clip id)"),
           object("spec", R"(The complete new MotionSpec (omit when patching))"),
           array(
               "patch", "object",
               R"(JSON-patch ops, applied in order: {"op": "replace"|"add"|"remove", "path": "/layers/0/animations/1/easing", "value": "expoIn"}. Paths are JSON pointers into the spec; "/layers/-" appends.)"),
           string("name", R"(Optional new display name)"),
           string("prompt", R"(The refinement ask, appended to the clip's story)")},
          {"clipId"}),
      tool(
          "inspect_motion",
          R"(Shows a motion clip over time: a contact sheet of evenly spaced frames across the whole clip in one image, plus a meter measured from the spec (deadPercent, the share of frames where nothing moves; longestStillSeconds; peakElementsInFlight; lintIssues). REQUIRED once after the last change to any motion clip. Done means deadPercent under 30 and no lint errors; make one correction pass, not a loop. Frames in the sheet: 4-20, default 12.)",
          {string("clipId", R"(Motion clip id)"),
           number("count", R"(Frames in the sheet (default 12, 4-20))")},
          {"clipId"}),
  };
}

}  // namespace ToolFamilies
