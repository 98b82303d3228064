#pragma once
// The values one agent run keeps for its whole life, and the steps of the
// run that work on them (set-up, tool calls, gates, run end). Internal to
// Agent/Run. Main thread only.

#include "Agent/Run/AgentRun.h"
#include "Platform/SleepInhibitor.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace AgentRun {

struct RunState {
  QPointer<AgentSession> session;
  AgentSession::RunContext context;
  Options options;
  QString message;    // the trimmed prompt
  QUuid promptEntry;  // id of the transcript entry of the run's own prompt

  QDateTime runStart = QDateTime::currentDateTimeUtc();
  QString outcome = QStringLiteral("error");  // "finished", "stopped" or "error"
  bool bigJob = false;
  bool creative = false;
  bool planGated = false;  // the plan gate applies to this run's tool calls
  int roundsLeft = kRounds;
  int stepInRound = 0;  // 0 .. 39
  int stepNumber = 1;   // 1-based over the whole run
  bool workedThisRound = false;
  qint64 startRevision = 0;
  QSet<QString> baselineFingerprints;  // checker problems from before the run
  double startDuration = 0;            // seconds
  int lintRounds = 0;
  bool durationGateFired = false;
  bool motionGateFired = false;
  bool motionUnchecked = false;
  qint64 lastCompactContext = 0;  // tokens
  qint64 peakContext = 0;         // tokens
  QString systemText;
  // Where the chips of the step being executed are: the entry that holds
  // them and the position of the first (a tool-only step joins the bubble
  // before it). What became of each call is marked there.
  QUuid stepEntry;
  qsizetype stepChipsAt = 0;
  // Keeps the machine awake from set-up to the run's end.
  std::shared_ptr<SleepInhibitor> activity;

  bool cancelled() const;
};

// Everything before the first model step. False when the session is gone.
void setUp(RunState& run);

// Executes the tool calls of one reply and appends their results to the
// wire history. Returns whether a stop was seen during the calls.
QCoro::Task<bool> executeTools(RunState& run, QJsonArray toolUses, QSet<QString> truncatedIds);

// The corrective turn of the first end-of-turn gate that fires, with the
// progress label to show; nothing when the model may finish.
std::optional<std::pair<QString, QString>> gateTurn(RunState& run);

// The run's end bookkeeping, whatever the outcome.
void finish(RunState& run, bool stampAuditions);

}  // namespace AgentRun
