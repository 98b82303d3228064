#include "Agent/Executor/ToolDispatch.h"

#include "Agent/Executor/ProjectSnapshot.h"
#include "Agent/Executor/SnapshotOffline.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/Tools/ReferenceTools.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/AgentTools.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Library/MediaAvailability.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace ToolDispatch {

namespace {

QCoro::Task<ToolResult> getProjectState(ToolContext context, QJsonObject input) {
  const ProjectState state = context.store ? context.store->state() : ProjectState{};
  SnapshotSources sources;
  sources.magneticPrimary = context.magnetic;
  sources.offline = SnapshotOffline::from(MediaAvailability::shared());
  sources.lookByID = ReferenceTools::lookByID;
  // Text measured by the renderer's own layout at the render size.
  sources.layoutText = [](const MotionLayer& layer,
                          QSizeF canvas) -> std::optional<SnapshotTextMetrics> {
    const std::optional<MotionRenderer::TextMetrics> m = MotionRenderer::textMetrics(layer, canvas);
    if (!m) return std::nullopt;
    return SnapshotTextMetrics{m->widthFrac, m->lines, m->fittedFontSize, m->requestedFontSize};
  };
  if (context.playback) {
    sources.playheadSeconds = context.playback->clock().currentTime();
    sources.isPlaying = context.playback->isPlaying();
  }
  co_return ToolResult::fromJson(
      ProjectSnapshot::build(state, sources, ToolInput::text(input, QStringLiteral("detail"))));
}

// Fills in the bodies the tool families register, by name.
QList<Entry> withFamilies(QList<Entry> table) {
  const ToolBodies::Table bodies = ToolBodies::all();
  qsizetype used = 0;
  for (Entry& e : table)
    if (const auto it = bodies.constFind(e.name); it != bodies.constEnd()) {
      e.body = it.value();
      ++used;
    }
  Q_ASSERT_X(used == bodies.size(), "ToolDispatch", "a family registered a tool the table lacks");
  return table;
}

// The dispatch order; a null body is a tool whose body lands with its own
// family. Grouped as the tools' owners build them.
const QList<Entry>& table() {
  static const QList<Entry> kTable = withFamilies({
      {"get_project_state", getProjectState},
      {"get_media_library", nullptr},
      {"write_footage_notes", nullptr},
      {"get_footage_notes", nullptr},
      {"import_from_url", nullptr},
      {"import_media", nullptr},
      {"add_media_to_timeline", nullptr},
      {"move_clip", nullptr},
      {"separate_audio", nullptr},
      {"unlink_clip", nullptr},
      {"link_clips", nullptr},
      {"split_clip", nullptr},
      {"delete_clips", nullptr},
      {"ripple_delete", nullptr},
      {"split_audio", nullptr},
      {"add_transition", nullptr},
      {"remove_transition", nullptr},
      {"add_marker", nullptr},
      {"set_in_out", nullptr},
      {"trim_clip", nullptr},
      {"set_clip_speed", nullptr},
      {"set_clip_audio", nullptr},
      {"set_volume_envelope", nullptr},
      {"duck_audio", nullptr},
      {"quantize_cuts_to_beats", nullptr},
      {"add_text", nullptr},
      {"set_clip_transform", nullptr},
      {"add_captions_from_transcript", nullptr},
      {"update_text", nullptr},
      {"set_canvas_ratio", nullptr},
      {"analyze_reference", nullptr},
      {"save_style_profile", nullptr},
      {"list_style_profiles", nullptr},
      {"apply_style_profile", nullptr},
      {"set_frame_rate", nullptr},
      {"set_track_lock", nullptr},
      {"new_project", nullptr},
      {"set_clip_opacity", nullptr},
      {"set_clip_blend", nullptr},
      {"list_fonts", nullptr},
      {"search_fonts", nullptr},
      {"use_font", nullptr},
      {"match_font", nullptr},
      {"search_references", nullptr},
      {"list_text_styles", nullptr},
      {"set_brand_kit", nullptr},
      {"list_motion_templates", nullptr},
      {"set_clip_grade", nullptr},
      {"match_grade", nullptr},
      {"read_color", nullptr},
      {"score_fidelity", nullptr},
      {"study_reference_shot", nullptr},
      {"compare_motion_to_reference", nullptr},
      {"lift_reference_element", nullptr},
      {"scaffold_from_study", nullptr},
      {"compare_to_reference", nullptr},
      {"insert_at", nullptr},
      {"replace_audio", nullptr},
      {"measure_mix", nullptr},
      {"measure_audio", nullptr},
      {"measure_frame", nullptr},
      {"measure_clip", nullptr},
      {"detect_subjects", nullptr},
      {"grade_subject", nullptr},
      {"track_subject", nullptr},
      {"add_clip_effect", nullptr},
      {"update_clip_effect", nullptr},
      {"remove_clip_effect", nullptr},
      {"create_motion_clip", nullptr},
      {"update_motion_clip", nullptr},
      {"inspect_motion", nullptr},
      {"get_transcript", nullptr},
      {"find_repeated_takes", nullptr},
      {"close_gaps", nullptr},
      {"analyze_audio", nullptr},
      {"generate_music", nullptr},
      {"generate_sfx", nullptr},
      {"isolate_voice_on_clip", nullptr},
      {"clone_voice_from_clip", nullptr},
      {"generate_voiceover", nullptr},
      {"fix_spoken_line", nullptr},
      {"preview_cut", nullptr},
      {"generate_video", nullptr},
      {"generate_transition", nullptr},
      {"refine_transition", nullptr},
      {"list_luts", nullptr},
      {"detect_cameras", nullptr},
      {"list_files", nullptr},
      {"import_lut", nullptr},
      {"capture_frame", nullptr},
      {"survey_footage", nullptr},
      {"seek", nullptr},
      {"play_pause", nullptr},
      {"undo", nullptr},
      {"redo", nullptr},
      {"export_video", nullptr},
      {"cancel_export", nullptr},
      {"inspect_export", nullptr},
      {"reframe_clip", nullptr},
      {"index_footage", nullptr},
      {"search_footage", nullptr},
      {"find_shots", nullptr},
      {"attach_source", nullptr},
      {"find_moments", nullptr},
      {"assemble_from_story", nullptr},
      {"watch_clip", nullptr},
      {"write_plan", nullptr},
      {"get_plan", nullptr},
      {"approve_plan", nullptr},
      {"list_skills", nullptr},
      {"read_skill", nullptr},
      {"detect_sounds", nullptr},
      {"relink_to_sources", nullptr},
      {"assemble_cut", nullptr},
      {"verify_timeline", nullptr},
      {"delegate_research", nullptr},
  });
  return kTable;
}

// The required input keys each tool's schema types as a number or an
// integer, in the schema's order of required keys.
const QHash<QString, QStringList>& numericKeys() {
  static const QHash<QString, QStringList> kKeys = [] {
    QHash<QString, QStringList> keys;
    for (const QJsonValue& d : AgentTools::definitions()) {
      const QJsonObject definition = d.toObject();
      const QJsonObject schema = definition.value("input_schema").toObject();
      const QJsonObject properties = schema.value("properties").toObject();
      QStringList numeric;
      for (const QJsonValue& required : schema.value("required").toArray()) {
        const QString key = required.toString();
        const QString type = properties.value(key).toObject().value("type").toString();
        if (type == u"number" || type == u"integer") numeric.append(key);
      }
      if (!numeric.isEmpty()) keys.insert(definition.value("name").toString(), numeric);
    }
    return keys;
  }();
  return kKeys;
}

}  // namespace

std::optional<ToolResult> wrongType(const QString& name, const QJsonObject& input) {
  // The shot study refuses its two bounds together, in a sentence of its own.
  if (name == u"study_reference_shot") return std::nullopt;
  for (const QString& key : numericKeys().value(name)) {
    const QJsonValue v = input.value(key);
    // Absent, null and true/false read as the tools' readers read them.
    if (v.isUndefined() || v.isNull() || v.isDouble() || v.isBool()) continue;
    return ToolResult::fromJson(QJsonObject{{"error", key + QStringLiteral(" must be a number")}});
  }
  return std::nullopt;
}

const QList<Entry>& entries() { return table(); }

const Entry* find(const QString& name) {
  // Names are unique, so a hash lookup answers exactly what a comparison in
  // table order would.
  static const QHash<QString, const Entry*> kByName = [] {
    QHash<QString, const Entry*> byName;
    for (const Entry& e : table()) byName.insert(e.name, &e);
    return byName;
  }();
  return kByName.value(name, nullptr);
}

ToolResult unknownTool(const QString& name) {
  return ToolResult::fromJson(QJsonObject{{"error", QStringLiteral("Unknown tool: ") + name}});
}

ToolResult notAvailable(const QString& name) {
  return ToolResult::fromJson(QJsonObject{
      {"error", name + QStringLiteral(" is not available in this build.")},
      {"cause", "not_available"},
      {"retryable", false},
      {"note",
       QStringLiteral("This will fail the same way again — do not retry it. Tell the user this "
                      "build of qor cannot do that yet, and carry on with the tools that are "
                      "available.")},
  });
}

QCoro::Task<ToolResult> run(ToolContext context, QString name, QJsonObject input) {
  const Entry* entry = find(name);
  return runEntry(entry, std::move(context), std::move(name), std::move(input));
}

QCoro::Task<ToolResult> runEntry(const Entry* entry, ToolContext context, QString name,
                                 QJsonObject input) {
  if (!entry) co_return unknownTool(name);
  if (!entry->body) co_return notAvailable(name);
  if (std::optional<ToolResult> refusal = wrongType(name, input)) co_return std::move(*refusal);
  co_return co_await entry->body(context, std::move(input));
}

}  // namespace ToolDispatch
