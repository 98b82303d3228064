// Shape of the tool catalogue: order, fixed entries, derived lists and the
// schema keywords every definition may use.

#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Tools/AgentTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The catalogue's fixed order: the position of every tool, "web_search" at 1.
const QStringList kCatalogueOrder = {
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

const QStringList kNoInputTools = {"verify_timeline",     "list_fonts", "list_text_styles",
                                   "list_style_profiles", "close_gaps", "list_luts",
                                   "play_pause",          "undo",       "redo",
                                   "cancel_export",       "get_plan",   "approve_plan",
                                   "list_skills"};

QStringList namesOf(const QJsonArray& defs) {
  QStringList names;
  for (const QJsonValue& d : defs) names.append(d.toObject().value("name").toString());
  return names;
}

QJsonObject definition(const QString& name) {
  for (const QJsonValue& d : ToolCatalogue::definitions()) {
    if (d.toObject().value("name").toString() == name) return d.toObject();
  }
  return {};
}

QJsonObject propertiesOf(const QString& name) {
  return definition(name).value("input_schema").toObject().value("properties").toObject();
}

// Every client definition (the server tool has no schema).
QList<QJsonObject> clientDefinitions() {
  QList<QJsonObject> out;
  for (const QJsonValue& d : ToolCatalogue::definitions()) {
    if (d.toObject().contains("input_schema")) out.append(d.toObject());
  }
  return out;
}

// Calls `visit(toolName, path, schema)` for every property schema at any depth.
void walkProperties(
    const QString& tool, const QString& path, const QJsonObject& props,
    const std::function<void(const QString&, const QString&, const QJsonObject&)>& visit) {
  for (auto it = props.begin(); it != props.end(); ++it) {
    const QJsonObject schema = it.value().toObject();
    const QString here = path.isEmpty() ? it.key() : path + "." + it.key();
    visit(tool, here, schema);
    if (schema.contains("properties"))
      walkProperties(tool, here, schema.value("properties").toObject(), visit);
    const QJsonObject items = schema.value("items").toObject();
    if (items.contains("properties"))
      walkProperties(tool, here + "[]", items.value("properties").toObject(), visit);
  }
}

std::string joined(const QStringList& list) { return list.join(", ").toStdString(); }

}  // namespace

TEST(CatalogueStructure, HoldsTheNamesInTheirFixedOrder) {
  const QStringList names = namesOf(ToolCatalogue::definitions());
  EXPECT_EQ(joined(names), joined(kCatalogueOrder));
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 117);
  EXPECT_EQ(ToolCatalogue::toolNames(),
            QSet<QString>(kCatalogueOrder.begin(), kCatalogueOrder.end()));
  // Built once: every read is the same shared array.
  EXPECT_EQ(&ToolCatalogue::definitions(), &ToolCatalogue::definitions());
}

TEST(CatalogueStructure, ServerToolIsExactlyItsThreeKeys) {
  const QJsonObject expected{
      {"type", "web_search_20250305"}, {"name", "web_search"}, {"max_uses", 5}};
  EXPECT_EQ(ToolCatalogue::definitions().first().toObject(), expected);
  EXPECT_TRUE(ToolCatalogue::definitions().first().toObject().value("max_uses").isDouble());
}

TEST(CatalogueStructure, ClientToolsCarryNameDescriptionAndObjectSchema) {
  const QList<QJsonObject> defs = clientDefinitions();
  ASSERT_EQ(defs.size(), 116);
  for (const QJsonObject& d : defs) {
    const QString name = d.value("name").toString();
    const QStringList keys = d.keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"name", "description", "input_schema"}))
        << qPrintable(name);
    EXPECT_FALSE(d.value("description").toString().trimmed().isEmpty()) << qPrintable(name);
    EXPECT_TRUE(QRegularExpression("^[a-z]+(_[a-z]+)*$").match(name).hasMatch())
        << qPrintable(name);
    const QJsonObject schema = d.value("input_schema").toObject();
    EXPECT_EQ(schema.value("type").toString(), "object") << qPrintable(name);
    EXPECT_TRUE(schema.value("properties").isObject()) << qPrintable(name);
  }
}

TEST(CatalogueStructure, AgentListLeavesOutOnlyPlanApproval) {
  const QStringList agent = namesOf(ToolCatalogue::agentDefinitions());
  QStringList expected = kCatalogueOrder;
  expected.removeAll("approve_plan");
  EXPECT_EQ(joined(agent), joined(expected));
  EXPECT_EQ(agent.size(), 116);
  EXPECT_EQ(agent.first(), "web_search");
  EXPECT_EQ(kCatalogueOrder.indexOf("approve_plan") + 1, 113);
}

TEST(CatalogueStructure, ResearchListIsTheTenReadersInCatalogueOrder) {
  const QStringList expected = {"get_project_state", "read_color",        "get_transcript",
                                "analyze_audio",     "get_media_library", "write_footage_notes",
                                "get_footage_notes", "list_files",        "capture_frame",
                                "survey_footage"};
  EXPECT_EQ(joined(namesOf(ToolCatalogue::researchDefinitions())), joined(expected));
  EXPECT_EQ(ToolCatalogue::researchToolNames(), QSet<QString>(expected.begin(), expected.end()));
}

TEST(CatalogueStructure, RequiredIsPresentOnlyWhenNonEmptyAndNamesRealProperties) {
  int withRequired = 0;
  QStringList empty;
  for (const QJsonObject& d : clientDefinitions()) {
    const QString name = d.value("name").toString();
    const QJsonObject schema = d.value("input_schema").toObject();
    const QJsonObject props = schema.value("properties").toObject();
    if (props.isEmpty()) empty.append(name);
    if (!schema.contains("required")) continue;
    ++withRequired;
    const QJsonArray required = schema.value("required").toArray();
    EXPECT_FALSE(required.isEmpty()) << qPrintable(name);
    for (const QJsonValue& r : required)
      EXPECT_TRUE(props.contains(r.toString())) << qPrintable(name + ": " + r.toString());
  }
  EXPECT_EQ(withRequired, 74);
  EXPECT_EQ(joined(empty), joined(kNoInputTools));
  for (const QString& name : kNoInputTools)
    EXPECT_FALSE(definition(name).value("input_schema").toObject().contains("required"))
        << qPrintable(name);
}

TEST(CatalogueStructure, SchemasUseOnlyTheAllowedKeywords) {
  const QSet<QString> allowed{"type", "description", "items", "properties", "required", "enum"};
  const QSet<QString> types{"string", "number", "integer", "boolean", "array", "object"};
  QStringList enums, nestedRequired, undescribed, multiTyped;
  for (const QJsonObject& d : clientDefinitions()) {
    const QString tool = d.value("name").toString();
    const QJsonObject topProps = d.value("input_schema").toObject().value("properties").toObject();
    walkProperties(
        tool, {}, topProps, [&](const QString& t, const QString& path, const QJsonObject& s) {
          for (const QString& key : s.keys())
            EXPECT_TRUE(allowed.contains(key)) << qPrintable(t + " " + path + ": " + key);
          if (s.value("type").isArray()) {
            multiTyped.append(t + " " + path);
            for (const QJsonValue& v : s.value("type").toArray())
              EXPECT_TRUE(types.contains(v.toString())) << qPrintable(t + " " + path);
          } else {
            EXPECT_TRUE(types.contains(s.value("type").toString())) << qPrintable(t + " " + path);
          }
          if (s.contains("enum")) enums.append(t + " " + path);
          if (s.contains("required")) nestedRequired.append(t + " " + path);
          if (s.contains("items")) {
            const QJsonObject items = s.value("items").toObject();
            EXPECT_TRUE(types.contains(items.value("type").toString()))
                << qPrintable(t + " " + path);
            if (items.contains("required")) nestedRequired.append(t + " " + path + "[]");
          }
          if (!path.contains('.') && !path.contains("[]") && !s.contains("description"))
            undescribed.append(t + " " + path);
        });
  }
  EXPECT_EQ(joined(enums), "set_volume_envelope points[].curve, quantize_cuts_to_beats grid");
  EXPECT_EQ(joined(nestedRequired), "assemble_cut spans[]");
  EXPECT_EQ(joined(undescribed), "delete_clips clipIds, ripple_delete clipIds");
  EXPECT_EQ(joined(multiTyped), "add_text behindSubject, update_text behindSubject");
}

TEST(CatalogueStructure, EveryToolNameADescriptionMentionsIsARealTool) {
  // Snake-case words in descriptions are tool names, apart from the
  // failure causes the prompt names.
  const QSet<QString> names = ToolCatalogue::toolNames();
  const QSet<QString> notTools{"plan_not_approved", "disk_full", "disk_not_writable"};
  const QRegularExpression snake("\\b[a-z][a-z0-9]*(?:_[a-z0-9]+)+\\b");
  auto check = [&](const QString& where, const QString& text) {
    auto it = snake.globalMatch(text);
    while (it.hasNext()) {
      const QString word = it.next().captured();
      EXPECT_TRUE(names.contains(word) || notTools.contains(word))
          << qPrintable(where + ": " + word);
    }
  };
  for (const QJsonObject& d : clientDefinitions()) {
    const QString tool = d.value("name").toString();
    check(tool, d.value("description").toString());
    walkProperties(tool, {}, d.value("input_schema").toObject().value("properties").toObject(),
                   [&](const QString& t, const QString& path, const QJsonObject& s) {
                     check(t + " " + path, s.value("description").toString());
                   });
  }
  check("system prompt", AgentTools::systemPrompt());
}

TEST(CatalogueStructure, GradeAndKeyFragmentsAreMergedWhereTheyBelong) {
  const QJsonObject grade = AgentTools::gradeProps(QString());
  EXPECT_EQ(grade.size(), 19);
  const QJsonObject keys = AgentTools::keyProps();
  EXPECT_EQ(keys.size(), 8);
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const QJsonObject s = it.value().toObject();
    EXPECT_TRUE(s.value("description").toString().startsWith("colorRange:"))
        << qPrintable(it.key());
    EXPECT_EQ(s.value("type").toString(), it.key() == "keyHex" ? "string" : "number")
        << qPrintable(it.key());
  }
  const QJsonObject prefixed = AgentTools::gradeProps("For kind=grade: ");
  for (auto it = grade.begin(); it != grade.end(); ++it) {
    EXPECT_EQ(prefixed.value(it.key()).toObject().value("description").toString(),
              "For kind=grade: " + it.value().toObject().value("description").toString());
  }

  const QJsonObject effect = propertiesOf("add_clip_effect");
  EXPECT_EQ(effect.size(), 54);
  for (const QString& key : grade.keys())
    EXPECT_EQ(effect.value(key).toObject(), prefixed.value(key).toObject()) << qPrintable(key);
  for (const QString& key : keys.keys()) EXPECT_TRUE(effect.contains(key)) << qPrintable(key);

  for (const QString& tool : {QString("set_clip_grade"), QString("grade_subject")}) {
    const QJsonObject props = propertiesOf(tool);
    for (const QString& key : grade.keys())
      EXPECT_EQ(props.value(key).toObject(), grade.value(key).toObject())
          << qPrintable(tool + " " + key);
    EXPECT_FALSE(props.contains("keyHex")) << qPrintable(tool);
  }
  EXPECT_EQ(propertiesOf("set_clip_grade").size(), 20);
  EXPECT_EQ(propertiesOf("grade_subject").size(), 27);
}

TEST(CatalogueStructure, DescriptionsStateLinuxFacts) {
  const QString all = QString::fromUtf8(QJsonDocument(ToolCatalogue::definitions()).toJson());
  for (const char* macOnly :
       {"/Volumes", "macOS", "Application Support", "~/Movies", "operating system's"})
    EXPECT_FALSE(all.contains(QLatin1String(macOnly))) << macOnly;
  EXPECT_TRUE(all.contains("/media/<user>, /run/media/<user>"));
  EXPECT_TRUE(all.contains("~/.local/share/qor-video/skills/"));
}
