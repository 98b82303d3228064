#pragma once
// The agent's subject tools (SubjectMaskingTools.cpp, SubjectGrade.cpp), on
// the matte preparation they share with the text and effect tools
// (Support/SubjectMasking.h):
//
// - "detect_subjects" reads one upright frame of a footage clip and lists
//   its people, faces and foreground objects as frame fractions (y down),
//   with advice for titles set behind a person. Writes nothing.
// - "track_subject" tracks a subject named in words through a whole clip
//   on the hosted mask service, so its matte is stored for later tools, and
//   reports how much of the clip holds it. Writes nothing.
// - "grade_subject" appends up to three stages (grade, blur, vignette)
//   sharing one subject mask to one clip or to every clip, as one undo
//   step, then makes sure the matte exists: a named subject is tracked (at
//   most six clips per call) and waited for; the on-device person or
//   foreground matte is baked in the background.
//
// Footage leaves the device only as SubjectMasking says; every write goes
// through EditTools::Edit, and a stopped call stops its tracking runs.
//
// Main thread only.

#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/ToolResult.h"

#include <QCoroTask>
#include <QJsonObject>

namespace SubjectMasking {

QCoro::Task<ToolResult> detectSubjects(ToolContext context, QJsonObject input);
QCoro::Task<ToolResult> trackSubject(ToolContext context, QJsonObject input);
QCoro::Task<ToolResult> gradeSubject(ToolContext context, QJsonObject input);

}  // namespace SubjectMasking
