#pragma once
// The agent's motion-graphics loop: "list_motion_templates" shows the
// catalogue (and, asked with `like`, the two nearest documents to start
// from); "create_motion_clip" places a clip made from a template or from a
// model-written document on the first free track from the top one;
// "update_motion_clip" rewrites or patches a clip's document in place;
// "inspect_motion" (MotionToolsInspect.cpp) returns a contact sheet of the
// edited timeline across the clip with the clip's meter and a verdict.
//
// Model-written documents pass MotionSpecIntake before anything is written.
// Each successful write is one undo step, made on the document read just
// before it; the fonts the project names are then installed and the
// document's web layers baked (both awaited, fonts first), so the first
// look already shows them. Those awaits only add notes to the result; a
// new clip with text also reports how large its first text layer rendered
// (TextTools::textRenderReport) under "rendered".
//
// Thread contract: main thread; the bodies resume there after their awaits.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Motion/MotionMeter.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace MotionTools {

void registerTools(ToolBodies::Table& table);  // "list_motion_templates",
                                               // "create_motion_clip",
                                               // "update_motion_clip", "inspect_motion"

// The note every successful write ends with.
inline const QString kInspectNote =
    QStringLiteral("Before you finish, look at it over time with inspect_motion.");

// ---- inspect_motion pieces -------------------------------------------------

// The body of "inspect_motion".
QCoro::Task<ToolResult> inspectMotion(ToolContext context, QJsonObject input);

// "passes the meter — judge the sheet, then finish" below 30 % dead time
// (unrounded) without lint errors; otherwise the one correction to make,
// frozen time first.
QString verdict(const MotionMeter& meter);
// The tiles asked for: the integer part of a number "count", else 12; 4…20.
int tileCount(const QJsonObject& input);
// Each sheet time less the clip's start, "%.2f".
QStringList tileLabels(const QList<double>& sheetTimes, double timelineStart);

// How inspect_motion draws its sheet: FrameCapture::contactSheet by default.
// A sheet failure is thrown as QorError.
using SheetMaker = std::function<QCoro::Task<FrameCapture::Sheet>(ProjectState, QList<double>)>;

// What the motion tools reach outside themselves, for a test to replace:
// the record travels in ToolServices::motionTools, so a test sets it on the
// context it builds. An empty member (and a context without the record) is
// the real one.
struct Seams {
  SheetMaker sheet;
};

// The sheet maker of a call: its context's, else FrameCapture::contactSheet.
SheetMaker sheetMaker(const ToolContext& context);

}  // namespace MotionTools
