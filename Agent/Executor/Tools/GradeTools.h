#pragma once
// "set_clip_grade" (GradeTools.cpp): a footage clip's primary grade, only
// the keys given (GradeInput), on every matching clip of an unlocked track;
// a "lutName" must name a loaded LUT. And the hand-off of "detect_subjects",
// "grade_subject" and "track_subject" to the subject tools
// (Agent/Subject/SubjectMasking), whose bodies `subjectTools()` holds.
//
// Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <functional>

namespace GradeTools {

void registerBodies(ToolBodies::Table& table);  // "set_clip_grade", "detect_subjects",
                                                // "grade_subject", "track_subject"

// The subject tools' bodies, SubjectMasking::tools() from the start; each
// gets the whole input and its result is returned unchanged. A body left
// empty (leastSubjectTools(), for tests) answers that subject isolation is
// not in this build.
struct SubjectTools {
  ToolDispatch::Body detectSubjects = nullptr;
  ToolDispatch::Body gradeSubject = nullptr;
  ToolDispatch::Body trackSubject = nullptr;
};
SubjectTools& subjectTools();
SubjectTools leastSubjectTools();

}  // namespace GradeTools
