#pragma once
// "export_video", "cancel_export" and "inspect_export" (ExportTools.cpp),
// and the pieces of them that are plain functions. Main thread.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Export/Exporter.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ExportProbe {
struct Report;
}

namespace ExportTools {

void registerTools(ToolBodies::Table& table);  // "export_video", "cancel_export",
                                               // "inspect_export"

// The format and size words, in any letter case; a word not listed gives
// H.264 MP4 and 1080p.
Exporter::Format formatFor(const QString& word);
Exporter::Resolution resolutionFor(const QString& word);

// The start, middle and end times of a file of `durationSeconds`: a quarter
// second in (proportionally less under one second), the middle, and as far
// before the end.
QList<double> sheetTimes(double durationSeconds);

// The probe report's JSON plus "verdict" and, when there are any,
// "audioNotes" (clipping above -0.5 dBFS, loudness above -12 or below -24
// LUFS, more than 2 s of silence, or "no audio track" for a picture
// without sound).
QJsonObject inspection(const ExportProbe::Report& report);

}  // namespace ExportTools
