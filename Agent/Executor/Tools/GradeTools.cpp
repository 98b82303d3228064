#include "Agent/Executor/Tools/GradeTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Agent/Executor/Tools/StoreEdits.h"
#include "Agent/Subject/SubjectMasking.h"
#include "Engine/Effects/CubeLUT.h"

namespace GradeTools {

namespace {

using EditTools::Edit;

ToolResult fail(const QString& text) { return ToolResult::fromJson(ToolOutput::error(text)); }

QCoro::Task<ToolResult> setClipGrade(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto clipID = ToolInput::text(input, QStringLiteral("clipId"));
  if (!clipID) co_return fail(QStringLiteral("clipId required"));
  // A name no loaded table has would grade nothing and read as done. The
  // built-in looks are made once per process, here too when the app has not.
  CubeLUT::registerBuiltIns();
  if (const auto lut = ToolInput::text(input, QStringLiteral("lutName"));
      lut && !lut->isEmpty() && !CubeLUT::named(*lut))
    co_return fail(QStringLiteral("No LUT named '") + *lut +
                   QStringLiteral("' is loaded. Call list_luts for the names, or import_lut to "
                                  "add a .cube file."));
  const bool found = StoreEdits::setClipGrade(edit, *context.store, *clipID, input);
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (!found) co_return fail(QStringLiteral("Clip not found, or its track is locked"));
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}});
}

}  // namespace

void registerBodies(ToolBodies::Table& table) {
  table.insert(QStringLiteral("set_clip_grade"), setClipGrade);
  table.insert(QStringLiteral("detect_subjects"), SubjectMasking::detectSubjects);
  table.insert(QStringLiteral("grade_subject"), SubjectMasking::gradeSubject);
  table.insert(QStringLiteral("track_subject"), SubjectMasking::trackSubject);
}

}  // namespace GradeTools
