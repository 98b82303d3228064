#pragma once
// How every tool reads its input dictionary (the values the JSON decoder
// produced). Each reader answers nullopt for "absent": a missing key, a JSON
// null and a value of the wrong JSON type all count as absent, and the tool
// then applies its default or reports its own "... required" text. A
// required key the tool's schema types as a number never reaches its body as
// text, an array or an object: the dispatch answers "<key> must be a number"
// first (ToolDispatch::wrongType). Nothing is trimmed or case-folded, and
// keys a tool does not read are ignored.
//
//   reader      accepts                         notes
//   number      JSON number                     true/false read as 1/0; "2.5" (text) is absent
//   integer     JSON number                     truncated toward zero (1.9 -> 1, -1.9 -> -1);
//                                               beyond the 64-bit range is absent
//   boolean     JSON true/false                 "true" (text) is absent
//   text        JSON string                     unchanged
//   id          string in 8-4-4-4-12 hex form   either case; braces, missing hyphens or
//                                               any other form are absent
//   idText      JSON string                     compared case-sensitively with the
//                                               canonical upper-case id (matchesIdText)
//   idList      array of strings                elements that are no id are dropped,
//                                               duplicates collapse (first kept); an
//                                               empty array or no valid id gives {}
//   textList    array of strings only           in order, duplicates kept; an array
//                                               holding anything else is absent
//   clamped     as number / integer             then held to [low, high]; the
//                                               default is returned as given

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace ToolInput {

std::optional<double> number(const QJsonObject& input, const QString& key);
std::optional<qint64> integer(const QJsonObject& input, const QString& key);
std::optional<bool> boolean(const QJsonObject& input, const QString& key);
std::optional<QString> text(const QJsonObject& input, const QString& key);

// Parsed as a UUID (tools that match ids "by identifier").
std::optional<QUuid> id(const QJsonObject& input, const QString& key);
// The text itself (tools that match ids "by text"); see matchesIdText.
std::optional<QString> idText(const QJsonObject& input, const QString& key);
// True when `text` is exactly `id` in its canonical upper-case form, so a
// lower-case id matches nothing.
bool matchesIdText(const QString& text, const QUuid& id);
QList<QUuid> idList(const QJsonObject& input, const QString& key);
std::optional<QStringList> textList(const QJsonObject& input, const QString& key);

// Out-of-range values are clamped, never refused.
double clamped(const QJsonObject& input, const QString& key, double fallback, double low,
               double high);
qint64 clampedInteger(const QJsonObject& input, const QString& key, qint64 fallback, qint64 low,
                      qint64 high);

// The strict parse behind `id`: 36 characters, hyphens at 8, 13, 18 and 23,
// hexadecimal digits of either case elsewhere.
std::optional<QUuid> parseId(const QString& text);

}  // namespace ToolInput
