#include "Agent/Executor/ToolCatalogue.h"

#include "Agent/Executor/ToolSpecs.h"

#include <QJsonObject>

namespace ToolCatalogue {

namespace {

QString nameOf(const QJsonValue& def) { return def.toObject().value("name").toString(); }

// The client tools in the catalogue's fixed order. The model provider caches
// a request's prompt up to the first byte that differs, so this order is
// part of the contract: a tool family registering in another order, or a
// new family, must not move a tool. Every registered spec is named here
// once (CatalogueStructure's tests hold the two lists to each other).
const char* const kClientOrder[] = {
    "get_project_state",
    "relink_to_sources",
    "import_media",
    "add_media_to_timeline",
    "move_clip",
    "separate_audio",
    "unlink_clip",
    "link_clips",
    "split_clip",
    "delete_clips",
    "ripple_delete",
    "split_audio",
    "add_transition",
    "remove_transition",
    "add_marker",
    "set_in_out",
    "trim_clip",
    "assemble_cut",
    "verify_timeline",
    "set_clip_speed",
    "set_clip_audio",
    "add_text",
    "update_text",
    "list_fonts",
    "search_fonts",
    "use_font",
    "match_font",
    "list_text_styles",
    "set_clip_opacity",
    "set_clip_blend",
    "set_canvas_ratio",
    "search_references",
    "analyze_reference",
    "match_grade",
    "study_reference_shot",
    "scaffold_from_study",
    "lift_reference_element",
    "compare_motion_to_reference",
    "compare_to_reference",
    "score_fidelity",
    "save_style_profile",
    "list_style_profiles",
    "apply_style_profile",
    "set_frame_rate",
    "set_track_lock",
    "new_project",
    "import_from_url",
    "set_clip_grade",
    "read_color",
    "insert_at",
    "replace_audio",
    "measure_mix",
    "measure_audio",
    "measure_frame",
    "measure_clip",
    "add_clip_effect",
    "detect_subjects",
    "grade_subject",
    "track_subject",
    "update_clip_effect",
    "remove_clip_effect",
    "set_clip_transform",
    "add_captions_from_transcript",
    "set_brand_kit",
    "list_motion_templates",
    "create_motion_clip",
    "update_motion_clip",
    "inspect_motion",
    "get_transcript",
    "find_repeated_takes",
    "close_gaps",
    "analyze_audio",
    "generate_music",
    "generate_sfx",
    "isolate_voice_on_clip",
    "set_volume_envelope",
    "duck_audio",
    "quantize_cuts_to_beats",
    "attach_source",
    "find_moments",
    "assemble_from_story",
    "get_media_library",
    "write_footage_notes",
    "get_footage_notes",
    "clone_voice_from_clip",
    "generate_voiceover",
    "fix_spoken_line",
    "generate_video",
    "preview_cut",
    "generate_transition",
    "refine_transition",
    "list_luts",
    "detect_cameras",
    "list_files",
    "import_lut",
    "capture_frame",
    "survey_footage",
    "seek",
    "play_pause",
    "undo",
    "redo",
    "delegate_research",
    "export_video",
    "cancel_export",
    "index_footage",
    "detect_sounds",
    "search_footage",
    "find_shots",
    "watch_clip",
    "write_plan",
    "get_plan",
    "approve_plan",
    "list_skills",
    "read_skill",
    "reframe_clip",
    "inspect_export",
};

}  // namespace

const QJsonArray& definitions() {
  static const QJsonArray kList = [] {
    // The provider runs this one: exactly these three keys.
    QJsonArray out{
        QJsonObject{{"type", "web_search_20250305"}, {"name", "web_search"}, {"max_uses", 5}}};
    QSet<QString> placed;
    for (const char* name : kClientOrder) {
      if (const ToolSpec* spec = ToolSpecs::find(QLatin1String(name))) {
        out.append(spec->definition);
        placed.insert(spec->name);
      }
    }
    // A spec missing from the list still reaches the model, after the rest.
    for (const ToolSpec& spec : ToolSpecs::all())
      if (!placed.contains(spec.name)) out.append(spec.definition);
    return out;
  }();
  return kList;
}

QJsonArray agentDefinitions() {
  QJsonArray out;
  for (const QJsonValue& def : definitions()) {
    if (nameOf(def) != QLatin1String("approve_plan")) out.append(def);
  }
  return out;
}

const QSet<QString>& researchToolNames() {
  static const QSet<QString> names{"get_project_state", "get_transcript",    "survey_footage",
                                   "list_files",        "analyze_audio",     "capture_frame",
                                   "read_color",        "get_media_library", "write_footage_notes",
                                   "get_footage_notes"};
  return names;
}

QJsonArray researchDefinitions() {
  QJsonArray out;
  for (const QJsonValue& def : definitions()) {
    if (researchToolNames().contains(nameOf(def))) out.append(def);
  }
  return out;
}

QSet<QString> toolNames() {
  QSet<QString> names;
  for (const QJsonValue& def : definitions()) {
    const QJsonValue name = def.toObject().value("name");
    if (name.isString()) names.insert(name.toString());
  }
  return names;
}

}  // namespace ToolCatalogue
