// The end-of-turn gates and the run's end bookkeeping.

#include "Agent/Account/QorProxy.h"
#include "Agent/Run/RunGates.h"
#include "Agent/Run/RunState.h"
#include "Agent/Session/QuickReplies.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Telemetry/QorAnalytics.h"

namespace AgentRun {

std::optional<std::pair<QString, QString>> gateTurn(RunState& run) {
  AgentSession& s = *run.session;
  const QString checking = QStringLiteral("Checking the cut");
  const bool changed = s.store().revision() != run.startRevision;
  if (changed && run.lintRounds < RunGates::kMaxLintRounds) {
    if (auto turn =
            RunGates::lintTurn(TimelineLint::report(s.store().state()), run.baselineFingerprints)) {
      ++run.lintRounds;
      return std::pair{*turn, checking};
    }
  }
  if (changed && !run.durationGateFired) {
    if (auto turn = RunGates::durationTurn(run.startDuration,
                                           DocumentQueries::totalDuration(s.store().state()))) {
      run.durationGateFired = true;
      return std::pair{*turn, checking};
    }
  }
  if (run.motionUnchecked && !run.motionGateFired) {
    run.motionGateFired = true;
    return std::pair{RunGates::kMotionTurn, QStringLiteral("Looking at the motion")};
  }
  return std::nullopt;
}

void finish(RunState& run, bool stampAuditions) {
  AgentSession& s = *run.session;
  if (stampAuditions) s.stampPendingAudition();

  // First block: the session is idle again, the queue moves, the run is
  // reported. The conversation is saved once, after the second block, so
  // the file holds the worked time and the compacted history.
  s.endRun(false);
  const qint64 wallMs = run.runStart.msecsTo(QDateTime::currentDateTimeUtc());
  QorAnalytics::capture(QStringLiteral("run_finished"),
                        {{QStringLiteral("outcome"), run.outcome},
                         {QStringLiteral("steps"), run.stepNumber},
                         {QStringLiteral("wall_secs"), wallMs / 1000}});
  QorProxy::reportRunEnd(run.outcome, wallMs, run.stepNumber);  // runs on by itself
  run.activity.reset();

  // Second block: worked time, reply chips, run-end compaction. The time
  // goes on an entry of this run only: the walk ends at the run's own prompt
  // (or any prompt), so a run that made no step leaves older replies alone.
  QList<AgentChatEntry> entries = s.entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    if (entries[i].id == run.promptEntry || entries[i].role == AgentChatEntry::Role::user) break;
    if (entries[i].toolChips.isEmpty()) continue;
    entries[i].workedSeconds = double(wallMs) / 1000.0;
    s.replaceEntry(i, entries[i]);
    break;
  }
  if (run.outcome == u"finished" && !run.cancelled()) {
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
      if (entries[i].role != AgentChatEntry::Role::assistant || entries[i].isNotice) continue;
      s.setQuickReplies(QuickReplies::options(entries[i].text));
      break;
    }
  }
  if (run.peakContext > kCompactThreshold) s.compactHistory();
  s.persistConversation();
}

}  // namespace AgentRun
