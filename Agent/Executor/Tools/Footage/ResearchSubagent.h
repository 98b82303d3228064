#pragma once
// A research subagent: a short read-only agent loop that studies footage for
// the chat agent from one self-contained brief and hands back one plain-text
// report. "delegate_research" (ResearchTools, beside it) starts one
// per brief and runs them side by side.
//
// Each step is one model call (the small model at effort "low", the research
// tools' definitions read afresh, the whole conversation so far; no text is
// streamed anywhere). The tool calls of a reply run one after another
// through the executor it is given, whose caller must be the research
// subagent (CallerPolicy refuses every other tool there too); a call whose
// input was cut off, or that names no tool, is answered without running.
// The conversation lives in memory only and is never shortened; nothing of
// it reaches the chat.
//
// Every ending is a report: the model's final text, or one of the sentences
// below. Cancellation (the delegate_research call's Stop or watchdog) is
// looked at before each step and also ends a model call in flight; a tool
// already running finishes, and the tools see the same cancellation, so a
// stopped call writes nothing.
//
// Thread contract: main thread; tools run on it, model calls resume on it.

#include "Agent/Executor/AgentExecutor.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class CancelSignal;

namespace ResearchSubagent {

inline const QString kModel = QStringLiteral("claude-haiku-4-5-20251001");
inline const QString kEffort = QStringLiteral("low");

inline const QString kCancelled = QStringLiteral("Research was cancelled before finishing.");
inline const QString kFailedPrefix = QStringLiteral("Research failed: ");
inline const QString kReturnedNothing = QStringLiteral("Research returned nothing.");
inline const QString kNoFindings = QStringLiteral("Research produced no findings.");
inline const QString kStepLimit = QStringLiteral(
    "Research hit its step limit before delivering a report; treat these findings as "
    "incomplete.");

// The result text of a call whose input the output limit cut off.
inline const QString kCutOff = QStringLiteral(
    "Input was cut off by the output limit; the call was not executed. Re-issue it smaller.");
// The result text of a call that names no tool.
inline const QString kNoName =
    QStringLiteral("This tool call named no tool; it was not executed. Re-issue it with a name.");

// The subagent's system text.
const QString& systemPrompt();

// Runs one subagent over `brief` with at most `maxSteps` (at least 1) model
// calls; `index` is the brief's place in its fan-out and changes nothing
// here. Tools run through `executor` (its caller should be
// ToolCaller::researchSubagent). `cancel` may be null. Never throws.
QCoro::Task<QString> run(QString brief, int index, AgentExecutor executor, int maxSteps,
                         std::shared_ptr<CancelSignal> cancel);

}  // namespace ResearchSubagent
