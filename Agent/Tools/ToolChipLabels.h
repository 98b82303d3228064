#pragma once
// The short present-participle phrase the chat shows for a tool call while
// the agent works ("Moving a clip to 12.3s"), also used as the session's
// current action. Pure.

#include <QJsonObject>
#include <QString>

namespace ToolChipLabels {

// `toolUse` is a tool-use block: "name" (string) and "input" (object). A
// missing or non-string name counts as "tool"; a missing or non-object input
// as empty, which yields the input-free form of the label.
QString chipLabel(const QJsonObject& toolUse);

}  // namespace ToolChipLabels
