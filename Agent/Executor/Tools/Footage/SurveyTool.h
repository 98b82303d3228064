#pragma once
// "survey_footage" (SurveyTool.cpp): many frames of a library file, of a
// file on disk or of the edited timeline in one timecoded contact sheet
// (FrameCapture::contactSheet), for the model to look at before cutting.
// It only reads: the document, its history and every file stay as they are.
//
// The target, in this order: a text "mediaId" (the library asset whose
// upper-case id it is, exactly); else a non-empty text "path" (a leading
// "~" expanded); else the timeline. File times are source seconds, timeline
// times timeline seconds, and the result text names which.
//
// A path goes by the tools' read rule (FileTools::refusal) before anything
// is looked at there, with one addition: files in the references folder of
// the data folder, where reference analysis keeps the videos it fetched
// (the "referencePath" it answers), which the rule alone refuses as qor's
// own folder. The same allowance is what the sheet is drawn under, judged
// again where the file is opened. A library asset's file goes by the
// project's own allowance (FrameCapture::belongsToProject).
//
// Thread contract: main thread. The input and the target are read there;
// the path's judgement and existence check, and the sheet, run on the
// thread pool, and the result is built back on the main thread. The sheet
// of a timeline is drawn from the document as it was when the call began.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/ProjectState.h"

#include <QList>
#include <QString>

namespace SurveyTool {

void registerTools(ToolBodies::Table& table);  // "survey_footage"

// "Contact sheet, reading order left to right then down. Tile timestamps
// (<basis>): [t1, t2, ...]", each time in its shortest form with at least
// one decimal; the basis is "timeline seconds" or "source seconds".
QString sheetText(const QList<double>& times, bool timeline);

// The files a "path" survey may open: those the read rule admits for
// `project`, and those under `references` (resolved). Safe on any
// thread.
FrameCapture::Allowance pathAllowance(ProjectState project, QString references);

// The references folder of the data folder, resolved.
QString referencesFolder();

}  // namespace SurveyTool
