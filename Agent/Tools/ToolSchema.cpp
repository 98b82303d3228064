#include "Agent/Tools/ToolSchema.h"

#include <QJsonArray>

namespace ToolSchema {

namespace {

Property typed(const char* name, const QJsonValue& type, const char* description) {
  QJsonObject schema{{"type", type}};
  if (description) schema.insert("description", QString::fromUtf8(description));
  return {QString::fromUtf8(name), schema};
}

QJsonArray stringArray(const QStringList& values) {
  QJsonArray out;
  for (const QString& v : values) out.append(v);
  return out;
}

}  // namespace

Property string(const char* name, const char* description) {
  return typed(name, "string", description);
}

Property number(const char* name, const char* description) {
  return typed(name, "number", description);
}

Property integer(const char* name, const char* description) {
  return typed(name, "integer", description);
}

Property boolean(const char* name, const char* description) {
  return typed(name, "boolean", description);
}

Property stringOrBoolean(const char* name, const char* description) {
  return typed(name, QJsonArray{"string", "boolean"}, description);
}

Property oneOf(const char* name, const QStringList& values, const char* description) {
  Property p = typed(name, "string", description);
  p.schema.insert("enum", stringArray(values));
  return p;
}

Property array(const char* name, const char* itemType, const char* description) {
  Property p = typed(name, "array", description);
  if (itemType) p.schema.insert("items", QJsonObject{{"type", QString::fromUtf8(itemType)}});
  return p;
}

Property objectArray(const char* name, const char* description, const Properties& fields,
                     const QStringList& required) {
  Property p = typed(name, "array", description);
  QJsonObject items{{"type", "object"}, {"properties", properties(fields)}};
  if (!required.isEmpty()) items.insert("required", stringArray(required));
  p.schema.insert("items", items);
  return p;
}

Property object(const char* name, const char* description, const Properties& fields) {
  Property p = typed(name, "object", description);
  if (!fields.isEmpty()) p.schema.insert("properties", properties(fields));
  return p;
}

QJsonObject properties(const Properties& props) {
  QJsonObject out;
  for (const Property& p : props) out.insert(p.name, p.schema);
  return out;
}

QJsonObject tool(const char* name, const char* description, const Properties& props,
                 const QStringList& required) {
  QJsonObject schema{{"type", "object"}, {"properties", properties(props)}};
  if (!required.isEmpty()) schema.insert("required", stringArray(required));
  return {{"name", QString::fromUtf8(name)},
          {"description", QString::fromUtf8(description)},
          {"input_schema", schema}};
}

QJsonObject withMergedProperties(QJsonObject definition, const QJsonObject& fragment) {
  QJsonObject schema = definition.value("input_schema").toObject();
  QJsonObject props = schema.value("properties").toObject();
  for (auto it = fragment.begin(); it != fragment.end(); ++it) {
    if (!props.contains(it.key())) props.insert(it.key(), it.value());
  }
  schema.insert("properties", props);
  definition.insert("input_schema", schema);
  return definition;
}

}  // namespace ToolSchema
