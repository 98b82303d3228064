#pragma once
// How close the edit comes to a reference, for the agent: "search_references"
// (reference videos for a user without a link, shown to them as a card),
// "compare_to_reference" (one timeline frame beside the matching reference
// frame, with their colour measured) and "score_fidelity" (the whole
// timeline rendered, measured like the reference and scored, pass mark
// 0.85). Registered by the "reference looks" family (ReferenceTools.cpp).
//
// The reference of a call is the project's active look (its reference file
// and measurement record), else the last analysis of this process
// (ReferenceTools::lastAnalysis); the file and the record are chosen
// separately.
//
// score_fidelity renders through an Exporter of its own, never the
// application's shared one, so a user's export neither waits for it nor
// sees its progress or outcome; the verdict comes from this call's
// ExportOutcome. The movie goes to the private temporary folder and is
// removed on every path (scored, failed, refused, stopped, abandoned). A
// raised cancellation of the call cancels the render. Every score replaces
// <data>/fidelity.json whole (AtomicFile); a failure leaves it as it was.
// A "path" to score instead goes by the read rule (FileTools::refusal),
// must be a regular media file, and is measured, never rendered or removed.
// The movie is measured with analyze_reference's analysis services
// (ReferenceSeams::analysis), stopped by the call's cancel; it is rendered
// by ReferenceSeams::render when the call's seams carry one.
//
// Thread contract: main thread; rendering and measuring resume on it.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Export/Exporter.h"
#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/StyleProfile/Fidelity.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CancelSignal;

namespace ReferenceFidelityTools {

void registerTools(ToolBodies::Table& table);

inline constexpr double kPassMark = 0.85;

// ---- score_fidelity ----

// Writes `state` to `destination` as 720p H.264 and answers the outcome;
// `cancel` (may be null) stops it when raised.
using Render = std::function<QCoro::Task<ExportOutcome>(ProjectState state, QString destination,
                                                        std::shared_ptr<CancelSignal> cancel)>;
// The render through a new Exporter that lives for this one job.
QCoro::Task<ExportOutcome> renderPrivately(ProjectState state, QString destination,
                                           std::shared_ptr<CancelSignal> cancel);

// The success answer: the report's members, "threshold", "passed",
// "reference", "render" and "note".
QJsonObject scoreAnswer(const FidelityReport& report, const StyleReference::Measurements& render,
                        const StyleReference::Measurements& reference);
// <data>/fidelity.json.
QString fidelityRecordPath();
// The answer with "at" (now, ISO 8601 UTC) written whole over the record,
// its folder made when missing; false when it could not be written.
bool writeFidelityRecord(const QJsonObject& answer);

// ---- compare_to_reference ----

// The reference moment of a timeline moment: `referenceSeconds` when
// given, else the same fraction of the record's duration as `atSeconds` is
// of a timeline over 0.1 s (`atSeconds` itself otherwise, and without a
// record); then, with a record, moved into the shot holding it, to the
// shot's start + min(0.3 × its length, 0.5 s). A moment before the first
// shot stays as it is.
double referenceMoment(double atSeconds, std::optional<double> referenceSeconds,
                       double timelineSeconds,
                       const std::optional<StyleReference::Measurements>& record);

// ---- search_references ----

// "count" as an integer (truncated), 8 when absent, held to 1…12.
int searchCount(const QJsonObject& input);

}  // namespace ReferenceFidelityTools
