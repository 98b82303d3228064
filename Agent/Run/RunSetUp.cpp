// Set-up of a run: everything before the first model step.

#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorProxy.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/RunBrief.h"
#include "Agent/Run/RunState.h"
#include "Agent/Skills/SkillLibrary.h"
#include "Agent/Tools/AgentTools.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QJsonObject>

namespace AgentRun {

bool RunState::cancelled() const { return context.cancel && context.cancel->isCancelled(); }

void setUp(RunState& run) {
  AgentSession& s = *run.session;
  const AgentSession::RunRequest& request = run.context.request;
  run.message = request.prompt.trimmed();

  if (ProjectPersistence* persistence = s.persistence()) persistence->setHasRunOnDocument(true);

  QJsonArray wire = s.apiMessages();
  wire.append(
      QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                  {QStringLiteral("content"), RunBrief::wireText(run.message, request.context)}});
  s.setApiMessages(wire);
  const AgentChatEntry prompt = AgentChatEntry::user(run.message, request.contextLabel);
  run.promptEntry = prompt.id;
  s.appendEntry(prompt);

  run.activity = std::make_shared<SleepInhibitor>(QStringLiteral("qor agent run"));
  QorProxy::clearRunToken();
  run.runStart = QDateTime::currentDateTimeUtc();
  run.outcome = QStringLiteral("error");

  const ProjectState& state = s.store().state();
  run.bigJob = RunBrief::isBigJob(state.library);
  run.roundsLeft = run.bigJob ? kBigJobRounds : kRounds;
  run.startRevision = s.store().revision();
  run.baselineFingerprints = TimelineLint::fingerprints(TimelineLint::report(state));
  run.startDuration = DocumentQueries::totalDuration(state);

  run.creative = RunBrief::isCreativeBrief(run.message);
  run.planGated = run.creative || run.bigJob;
  const bool planPhase =
      run.planGated && (!state.plan || state.plan->status != EditPlan::Status::approved);
  run.systemText = AgentTools::systemPrompt() +
                   (planPhase ? SkillLibrary::planBlock(run.message) : SkillLibrary::leanBlock());

  QorAnalytics::capture(QStringLiteral("prompt_sent"),
                        {{QStringLiteral("creative_brief"), run.creative},
                         {QStringLiteral("signed_in"), QorAccount::shared().session().has_value()},
                         {QStringLiteral("prompt_words"), RunBrief::promptWords(run.message)}});
}

}  // namespace AgentRun
