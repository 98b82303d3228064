#pragma once
// "match_grade" (GradeMatchTool.cpp): clips matched to a target by
// measurement. The target is another clip's rendered picture, a look of
// the reference (or the nearest look per clip), the reference as a whole,
// or given numbers, each sanitised first (clipped or crushed damage is not
// copied); the passes are GradeMatch's. The passes are published live and
// the whole match is recorded as one undo step at the end; a stopped call
// puts the document back as it was.
//
// Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QJsonValue>
#include <QString>

namespace GradeMatchTool {

void registerTools(ToolBodies::Table& table);  // "match_grade"

// A "look" value as the look error quotes it: text as it is, numbers in
// their shortest form, true/false, null, lists and objects as compact JSON.
QString valueText(const QJsonValue& value);

}  // namespace GradeMatchTool
