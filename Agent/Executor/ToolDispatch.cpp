#include "Agent/Executor/ToolDispatch.h"

#include "Agent/Executor/ProjectSnapshot.h"
#include "Agent/Executor/SnapshotOffline.h"
#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Executor/ToolSpecs.h"
#include "Agent/Tools/ToolSchema.h"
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
  sources.lookByID = [&looks = ReferenceTools::store(context)](const QString& id) {
    return ReferenceTools::lookByID(id, looks);
  };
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

// The required input keys each tool's schema types as a number or an
// integer, in the schema's order of required keys.
const QHash<QString, QStringList>& numericKeys() {
  static const QHash<QString, QStringList> kKeys = [] {
    QHash<QString, QStringList> keys;
    for (const QJsonValue& d : ToolCatalogue::definitions()) {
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

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "get_project_state",
          R"(Returns the current project state: canvas ratio, the media library with ids, every clip (id, name, track, timelineStart, duration, trim, speed, grade), audio items, and motion and text clips. ALWAYS call this first, before the first edit, and again after each batch of edits. Big projects (more than 50 library assets or more than 100 timeline items) get a SUMMARY: the library collapses to a count, which you page with get_media_library, and caption styles are left out. Pass detail "full" when you need everything. Without detail the choice is automatic: full when the project is small, summary when it is big.)",
          {string(
              "detail",
              R"("summary" or "full" — omit for automatic (full when small, summary when big))")}),
      {.body = getProjectState, .readOnly = true, .chipLabel = fixed("Reading the timeline")});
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
  const ToolSpec* entry = ToolSpecs::find(name);
  return runEntry(entry, std::move(context), std::move(name), std::move(input));
}

QCoro::Task<ToolResult> runEntry(const ToolSpec* entry, ToolContext context, QString name,
                                 QJsonObject input) {
  if (!entry) co_return unknownTool(name);
  if (!entry->body) co_return notAvailable(name);
  if (std::optional<ToolResult> refusal = wrongType(name, input)) co_return std::move(*refusal);
  co_return co_await entry->body(context, std::move(input));
}

}  // namespace ToolDispatch
