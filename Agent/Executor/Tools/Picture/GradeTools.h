#pragma once
// "set_clip_grade" (GradeTools.cpp): a footage clip's primary grade, only
// the keys given (GradeInput), on every matching clip of an unlocked track;
// a "lutName" must name a loaded LUT. And the registration of
// "detect_subjects", "grade_subject" and "track_subject", whose bodies are
// the subject tools' (Picture/SubjectTools).
//
// Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

namespace GradeTools {

void registerTools(ToolBodies::Table& table);  // "set_clip_grade", "detect_subjects",
                                               // "grade_subject", "track_subject"

}  // namespace GradeTools
