#pragma once
// "analyze_reference": learns a look from a reference the model names (a
// link, a file on this computer or a library asset; ReferenceResolution,
// without its fallbacks). It measures the file (StyleReference::analyze,
// cuts refined to the frame, the transcript as the transcription service
// gives it), records it as the session's last analysis (ReferenceSession),
// derives a look without saving it, and answers with one JSON object
// (`answer`): the measurement and the derived look as the agent is handed
// records (Measure::asDictionary), where the file came from, the gaps
// between the reference and the project the model must tell the user, and
// notes on reading the type and on what to do next. With two or more shots the
// answer is a contact sheet of one frame per shot (a frame a little after
// each cut) whose text carries the object; otherwise, or when the sheet
// fails, the object alone.
//
// The progress lines of the measurement ("Watching ...", "Found ...") and
// the tool's own "Laying out one frame per shot" are posted through
// StyleReference::stage, which the chat shows while the tool runs. The
// call's cancel stops the fetch and the measurement; a stopped call
// records nothing.
//
// Thread contract: main thread; the measurement and the sheet run on
// workers.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Links/LinkFetch.h"
#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class StyleProfileStore;

namespace ReferenceAnalysisTool {

void registerTools(ToolBodies::Table& table);  // "analyze_reference"

inline const QString kNothingNamed =
    QStringLiteral("url, path, or mediaId required, pointing at a video or image qor can reach");
inline const QString kSheetStage = QStringLiteral("Laying out one frame per shot");
inline const QString kUnderstandStage = QStringLiteral("Watching what each shot shows");
inline const QString kUnderstoodNote = QStringLiteral(
    "One entry per measured shot, by index: what it shows, camera, motion, on-screen text and "
    "spoken words verbatim, and its role. Plan beats against these indices.");

// What one answer is built from.
struct AnswerInput {
  StyleReference::Measurements measured;
  QString path;                               // the measured file
  std::optional<QUrl> link;                   // the link it was fetched from
  std::optional<LinkFetch::Fetched> fetched;  // that fetch's record
  std::optional<QJsonObject> understood;      // the understanding pass's answer
  std::optional<QString> understoodNote{};
  // The saved looks the derived look's name is kept apart from; none:
  // StyleProfileStore::shared().
  const StyleProfileStore* looks = nullptr;
};

// The answer object. `hasSpeech` is asked only when the reference talks
// for more than half its length.
QJsonObject answer(const AnswerInput& in, const ProjectState& project,
                   const std::function<bool()>& hasSpeech);

// The gaps the project cannot match, in order: screen content, coverage,
// voice.
QStringList gapReport(const StyleReference::Measurements& m, const ProjectState& project,
                      const std::function<bool()>& hasSpeech);

// A share as whole per cent, cut toward zero: floor(x × 100 + 1e-9), so a
// share written 0.57 reads 57 although 0.57 × 100 is a hair under 57.
qint64 wholePercent(double share);

// Whether the project's library holds a file with sound whose cached
// transcript has 20 words or more (the cache only: nothing is transcribed).
bool projectHasSpeech(const ProjectState& project);

// Whether the content pass is wanted: never for a still; "understand" when
// it is a boolean; else when the reference talks for 0.3 of its length or
// more, or, failing that, carries text on 0.2 of it or more.
bool wantsUnderstanding(const StyleReference::Measurements& m, const QJsonObject& input);

// One time per shot: its start + min(0.3 × its length, 0.5 s).
QList<double> sheetTimes(const QList<StyleReference::Shot>& shots);
// "One tile per detected shot, reading order, at seconds [t1, t2]." with
// each of the sheet's times as "%.2f".
QString sheetCaption(const QList<double>& times);

// How the tool measures a file: the pipeline with the call's
// ReferenceSeams::analysis and cancel, unless the call's seams carry
// another.
using Analyzer =
    std::function<QCoro::Task<StyleReference::Measured>(QString path, CancelFlag cancel)>;

}  // namespace ReferenceAnalysisTool
