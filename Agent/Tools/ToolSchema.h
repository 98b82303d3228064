#pragma once
// Builders for the tool definitions the model and outside agents read. A
// definition is {"name", "description", "input_schema"}; property schemas use
// only "type", "description", "items", "properties", "required" and "enum".
// Bounds and defaults live in the descriptions, never in schema keywords.
// Texts are UTF-8 literals.

#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace ToolSchema {

struct Property {
  QString name;
  QJsonObject schema;
};
using Properties = QList<Property>;

// A null description leaves the "description" key out (some nested fields).
Property string(const char* name, const char* description);
Property number(const char* name, const char* description);
Property integer(const char* name, const char* description);
Property boolean(const char* name, const char* description);
// Takes a subject in words or a Boolean; typed as both so strict validators
// accept either form.
Property stringOrBoolean(const char* name, const char* description);
Property oneOf(const char* name, const QStringList& values, const char* description);
// An array whose items are plain values of `itemType` ("string", "number",
// "object"); a null item type leaves "items" out.
Property array(const char* name, const char* itemType, const char* description);
// An array of objects with spelled-out fields; `required` names item fields.
Property objectArray(const char* name, const char* description, const Properties& fields,
                     const QStringList& required = {});
// An object; without fields it is free-form.
Property object(const char* name, const char* description, const Properties& fields = {});

QJsonObject properties(const Properties& props);

// A client tool. "required" is written only when non-empty.
QJsonObject tool(const char* name, const char* description, const Properties& props,
                 const QStringList& required = {});

// Adds `fragment`'s properties to the definition's input schema; a property the
// definition already has keeps its own schema.
QJsonObject withMergedProperties(QJsonObject definition, const QJsonObject& fragment);

}  // namespace ToolSchema
