#pragma once
// "scaffold_from_study": a stored shot study (StudyTools) becomes a motion
// clip on the timeline. The scaffold writer (Engine/Recreation/
// ReferenceScaffold) writes a web-layer document at the project's canvas
// size; it becomes the one web layer of a motion spec that runs through the
// executor's own "create_motion_clip" (same context, crash breadcrumbs under
// that name), so placement, undo, fonts and the bake are the motion tools'.
// With "create" false the spec and the writer's notes come back instead.
//
// Fonts: the document names families only in CSS, which create_motion_clip's
// font pass does not read, so this tool installs every family it writes
// before the nested call. A family neither installed here nor reachable
// (no font service set) is written as an installed one, with a note.
//
// A failing create_motion_clip answers with its error and the spec, so the
// scaffold is not lost. A "background" override must be a hex colour or
// "transparent"; anything else keeps the writer's with a note.
//
// Thread contract: main thread, like every tool body.

#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Recreation/ReferenceScaffold.h"
#include "Engine/Typography/QorFonts.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSize>
#include <QString>

#include <functional>

namespace ScaffoldTool {

void registerTools(ToolBodies::Table& table);  // "scaffold_from_study"

inline const QString kNoStudyError =
    QStringLiteral("studyId from study_reference_shot required (studies live for the session)");
inline const QString kNextHint = QStringLiteral(
    "compare_motion_to_reference(clipId, studyId) — then patch what the notes say. The document "
    "has data-qor-text on every text and data-qor on every shape/picture; --qor-* variables hold "
    "the colours.");

// "lifted" of a tool input: entries whose key is a decimal integer (an
// optional sign, then digits only) and whose value is a string; anything
// else, or a "lifted" that is no object, gives nothing.
QMap<int, QString> liftedPictures(const QJsonValue& lifted);

// The writer's input for `study` on a canvas of `canvas` pixels.
ReferenceScaffold::Input writerInput(const StudyTools::StoredStudy& study, QSize canvas,
                                     QMap<int, QString> lifted);

// How the tool installs a font family (ReferenceSeams::fonts); empty:
// QorFonts::ensure.
using FontInstaller =
    std::function<QCoro::Task<QorFonts::Ensured>(QString family, QList<int> weights, bool italic)>;

}  // namespace ScaffoldTool
