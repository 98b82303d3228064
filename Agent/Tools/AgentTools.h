#pragma once
// What the editing agent's model is told besides the tools: the standing
// system prompt, and the grade and colour-range fragments the tool
// definitions share (the catalogue itself is ToolCatalogue, built from the
// tools' specs). Built once on first use and shared, immutable; reads are
// safe from any thread.

#include <QJsonObject>
#include <QString>

namespace AgentTools {

// The system prompt: fixed head text, the motion control field lists (sorted),
// fixed tail text. The same string on every read.
const QString& systemPrompt();

// The 19 grade inputs as property schemas, each description led by `prefix`.
QJsonObject gradeProps(const QString& prefix);

// The eight colour-range key properties, each description led by "colorRange:".
QJsonObject keyProps();

}  // namespace AgentTools
