#include "Agent/Tools/AgentTools.h"

#include "Agent/Resources/AgentResources.h"
#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/GradeInputFields.h"
#include "Agent/Tools/MotionControlFields.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>

namespace AgentTools {

namespace {

// The fixed order of the catalogue. The families hold the definitions; this
// list alone decides where each one sits.
const char* const kOrder[] = {
    "web_search",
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

QJsonArray buildDefinitions() {
  QHash<QString, QJsonObject> byName;
  using Family = QList<QJsonObject> (*)();
  const Family families[] = {
      ToolFamilies::projectMediaTools, ToolFamilies::timelineTools, ToolFamilies::clipPropertyTools,
      ToolFamilies::textTools,         ToolFamilies::motionTools,   ToolFamilies::referenceTools,
      ToolFamilies::colourTools,       ToolFamilies::audioTools,    ToolFamilies::footageTools,
      ToolFamilies::generationTools,   ToolFamilies::editorTools,
  };
  for (Family family : families) {
    for (const QJsonObject& def : family()) byName.insert(def.value("name").toString(), def);
  }
  // The provider runs this one: exactly these three keys.
  byName.insert(
      "web_search",
      QJsonObject{{"type", "web_search_20250305"}, {"name", "web_search"}, {"max_uses", 5}});

  QJsonArray out;
  for (const char* name : kOrder) {
    // Every ordered name has a definition; a missing one is a build fault.
    Q_ASSERT(byName.contains(QString::fromLatin1(name)));
    out.append(byName.value(QString::fromLatin1(name)));
  }
  return out;
}

QString nameOf(const QJsonValue& def) { return def.toObject().value("name").toString(); }

QString sortedList(const QStringList& names) {
  QStringList list = names;
  std::sort(list.begin(), list.end());  // code-unit order: stable across launches
  return list.join(", ");
}

QString resourceText(const QString& path) {
  AgentResources::ensureLoaded();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QString buildSystemPrompt() {
  // The text files end without a line break; the generated lists sit
  // inside the KNOBS rule's sentence.
  QString prompt;
  prompt.reserve(69000);
  prompt += resourceText(":/prompt/head.txt");
  prompt += sortedList(MotionControlFields::numberFields());
  prompt += ". String fields: ";
  prompt += sortedList(MotionControlFields::stringFields());
  prompt += ". Spec fields (no layerIndex): ";
  prompt += sortedList(MotionControlFields::specFields());
  prompt += resourceText(":/prompt/tail.txt");
  return prompt;
}

}  // namespace

const QString& systemPrompt() {
  static const QString prompt = buildSystemPrompt();
  return prompt;
}

const QJsonArray& definitions() {
  static const QJsonArray list = buildDefinitions();
  return list;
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

const QSet<QString>& readOnlyToolNames() {
  // "match_grade" is not here: it grades the target clip, so it is an edit.
  static const QSet<QString> names{
      "get_project_state",
      "get_media_library",
      "list_files",
      "list_luts",
      "detect_cameras",
      "find_shots",
      "find_moments",
      "list_fonts",
      "search_fonts",
      "list_text_styles",
      "list_motion_templates",
      "get_transcript",
      "get_footage_notes",
      "capture_frame",
      "survey_footage",
      "inspect_motion",
      "measure_frame",
      "measure_clip",
      "measure_audio",
      "measure_mix",
      "analyze_audio",
      "verify_timeline",
      "find_repeated_takes",
      "list_takes",
      "seek",
      "play_pause",
      "preview_cut",
      "analyze_reference",
      "list_style_profiles",
      "compare_to_reference",
      "inspect_export",
      "search_footage",
      "watch_clip",
      "detect_sounds",
      "get_plan",
      "list_skills",
      "read_skill",
  };
  return names;
}

QJsonObject gradeProps(const QString& prefix) {
  QJsonObject out;
  for (const GradeInput::Field& row : GradeInput::fields())
    out.insert(row.name,
               QJsonObject{{"type", row.type}, {"description", prefix + row.description}});
  return out;
}

QJsonObject keyProps() {
  const char* rows[][3] = {
      {"keyHex", "string",
       "colorRange: the colour to pull, e.g. #4A90D9 for a sky. Sets the hue (and a sensible "
       "saturation floor)."},
      {"keyHue", "number",
       "colorRange: hue centre in degrees (0 red, 60 yellow, 120 green, 180 cyan, 240 blue, 300 "
       "magenta) if not using keyHex"},
      {"keyRange", "number",
       "colorRange: hue half-width in degrees (default 25; 15 is surgical, 40 is a family)"},
      {"keySatMin", "number", "colorRange: saturation floor 0..1 (default 0.15 — excludes greys)"},
      {"keySatMax", "number", "colorRange: saturation ceiling 0..1"},
      {"keyLumaMin", "number", "colorRange: luma floor 0..1"},
      {"keyLumaMax", "number", "colorRange: luma ceiling 0..1"},
      {"keySoftness", "number",
       "colorRange: feather of all three windows in colour space 0..1 (default 0.3)"},
  };
  QJsonObject out;
  for (const auto& row : rows) {
    out.insert(QString::fromUtf8(row[0]), QJsonObject{{"type", QString::fromUtf8(row[1])},
                                                      {"description", QString::fromUtf8(row[2])}});
  }
  return out;
}

}  // namespace AgentTools
