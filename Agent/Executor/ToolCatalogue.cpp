#include "Agent/Executor/ToolCatalogue.h"

#include "Agent/Executor/ToolSpecs.h"

#include <QJsonObject>

namespace ToolCatalogue {

namespace {

QString nameOf(const QJsonValue& def) { return def.toObject().value("name").toString(); }

}  // namespace

const QJsonArray& definitions() {
  static const QJsonArray kList = [] {
    // The provider runs this one: exactly these three keys.
    QJsonArray out{
        QJsonObject{{"type", "web_search_20250305"}, {"name", "web_search"}, {"max_uses", 5}}};
    for (const ToolSpec& spec : ToolSpecs::all()) out.append(spec.definition);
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
