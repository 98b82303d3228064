// The step loop of a run: model steps, the step budget and its rounds,
// in-run compaction, the step timer and model errors.

#include "Agent/Run/AgentRun.h"

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/RunGates.h"
#include "Agent/Run/RunState.h"

#include <QJsonObject>
#include <QTimer>

namespace AgentRun {

const QString kModel = QStringLiteral("claude-sonnet-5");
const QString kEffort = QStringLiteral("medium");

namespace {

const QString kRole = QStringLiteral("role");
const QString kContent = QStringLiteral("content");

void appendTurn(AgentSession& s, const QString& role, const QJsonValue& content) {
  QJsonArray wire = s.apiMessages();
  wire.append(QJsonObject{{kRole, role}, {kContent, content}});
  s.setApiMessages(wire);
}

bool isPlainAssistant(const AgentChatEntry& e) {
  return e.role == AgentChatEntry::Role::assistant && !e.isNotice && !e.isError;
}

// Step 9 of a step: an empty bubble goes; a chips-only bubble joins the
// plain assistant bubble before it. Notes in `run` where the step's chips
// now are.
void tidyStepEntry(RunState& run, qsizetype index) {
  AgentSession& s = *run.session;
  QList<AgentChatEntry> entries = s.entries();
  if (index < 0 || index >= entries.size()) return;
  const AgentChatEntry entry = entries[index];
  run.stepEntry = entry.id;
  run.stepChipsAt = 0;
  if (!entry.text.isEmpty()) return;
  if (entry.toolChips.isEmpty()) {
    entries.removeAt(index);
  } else if (index > 0 && isPlainAssistant(entries[index - 1])) {
    AgentChatEntry& before = entries[index - 1];
    run.stepEntry = before.id;
    run.stepChipsAt = before.toolChips.size();
    if (!entry.chipFailures.isEmpty()) {
      while (before.chipFailures.size() < before.toolChips.size())
        before.chipFailures.append(QString());
      before.chipFailures += entry.chipFailures;
    }
    before.toolChips += entry.toolChips;
    entries.removeAt(index);
  } else {
    return;
  }
  s.setEntries(entries);
}

QCoro::Task<> runLoop(RunState run) {
  setUp(run);
  AgentSession* const session = run.session.data();
  const std::shared_ptr<CancelSignal> cancel = run.context.cancel;

  for (;;) {
    AgentSession& s = *session;
    // 1. The step's bubble.
    s.appendEntry(AgentChatEntry::assistant(QString()));
    const qsizetype assistantIndex = s.entries().size() - 1;
    const QPointer<AgentSession> weak = run.session;
    AnthropicClient::StepCallbacks callbacks;
    callbacks.onTextDelta = [weak, assistantIndex](const QString& text) {
      if (!weak || assistantIndex >= weak->entries().size()) return;
      AgentChatEntry e = weak->entries()[assistantIndex];
      e.text += text;
      weak->replaceEntry(assistantIndex, e);
      weak->setCurrentAction(std::nullopt);
      weak->bumpStreamTick();
    };
    callbacks.onToolStart = [weak](const QString& name) {
      if (weak)
        weak->setCurrentAction(
            ToolChipLabels::chipLabel(QJsonObject{{QStringLiteral("name"), name}}));
    };
    callbacks.onAttemptRestart = [weak, assistantIndex] {
      if (!weak || assistantIndex >= weak->entries().size()) return;
      AgentChatEntry e = weak->entries()[assistantIndex];
      e.text.clear();
      weak->replaceEntry(assistantIndex, e);
      weak->bumpStreamTick();
    };

    // 2. The step timer raises the run's stop request, whoever started the run.
    QTimer stepTimer;
    stepTimer.setSingleShot(true);
    // Raised from the event loop, not inside the timer's signal: the run may
    // end (and destroy the timer) as soon as the request is raised.
    QObject::connect(&stepTimer, &QTimer::timeout, cancel.get(), [cancel] {
      QTimer::singleShot(0, cancel.get(), [cancel] { cancel->cancel(); });
    });
    stepTimer.start(run.options.stepLimit);

    // 3. The model step.
    std::optional<AnthropicClient::StepResponse> reply;
    std::exception_ptr failure;
    bool wasCancelled = false;
    // Arguments are built outside the await: g++ 12 destroys some temporaries
    // of an awaited full-expression twice.
    QCoro::Task<AnthropicClient::StepResponse> stepTask =
        AnthropicClient::step(run.systemText, ToolCatalogue::agentDefinitions(), s.apiMessages(),
                              kEffort, kModel, callbacks, cancel.get());
    try {
      AnthropicClient::StepResponse response = co_await std::move(stepTask);
      reply = std::move(response);
    } catch (const AnthropicClient::Cancelled&) {
      wasCancelled = true;
    } catch (...) {
      failure = std::current_exception();
    }
    stepTimer.stop();  // 4.
    if (!run.session) co_return;

    if (!reply) {
      if (wasCancelled || run.cancelled()) {
        run.outcome = QStringLiteral("stopped");
        s.appendStoppedNotice();
      } else {
        AgentChatEntry e = AgentChatEntry::assistant(
            AnthropicClient::failureText(failure, QStringLiteral("The model call failed.")));
        e.isError = true;
        s.appendEntry(e);
      }
      finish(run, true);
      co_return;
    }

    // 5. The reply joins the wire history.
    const QJsonArray blocks = reply->contentBlocks;
    appendTurn(s, QStringLiteral("assistant"),
               blocks.isEmpty()
                   ? QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                            {QStringLiteral("text"), QStringLiteral("\u2026")}}}
                   : blocks);

    bool exhaustedOrFinished = false;  // leave through step 14
    bool roundExhausted = false;
    if (blocks.isEmpty() && reply->stopReason == u"end_turn") {
      // 6. An empty turn: no bubble, one corrective turn.
      QList<AgentChatEntry> entries = s.entries();
      if (assistantIndex < entries.size()) {
        entries.removeAt(assistantIndex);
        s.setEntries(entries);
      }
      appendTurn(s, QStringLiteral("user"), RunGates::kEmptyTurn);
      s.setCurrentAction(QStringLiteral("Picking the edit back up"));
    } else {
      // 7, 8. Tool calls and their chips.
      QJsonArray toolUses;
      QStringList chips;
      for (const QJsonValue& b : blocks) {
        if (b.toObject().value(QStringLiteral("type")) != QStringLiteral("tool_use")) continue;
        toolUses.append(b);
        chips.append(ToolChipLabels::chipLabel(b.toObject()));
      }
      if (!toolUses.isEmpty() && assistantIndex < s.entries().size()) {
        AgentChatEntry e = s.entries()[assistantIndex];
        e.toolChips = chips;
        s.replaceEntry(assistantIndex, e);
      }
      tidyStepEntry(run, assistantIndex);  // 9.

      if (!toolUses.isEmpty()) {
        // 10, 11, 12.
        QCoro::Task<bool> tools = executeTools(run, toolUses, reply->truncatedToolIds);
        const bool stopSeen = co_await std::move(tools);
        if (!run.session) co_return;
        const AnthropicClient::Usage& usage = reply->usage;
        const qint64 context = usage.inputTokens + usage.cacheReadTokens + usage.cacheWriteTokens;
        run.peakContext = std::max(run.peakContext, context);
        if (context > kCompactThreshold && context - run.lastCompactContext > kCompactInterval) {
          s.compactHistory();
          run.lastCompactContext = context;
        }
        if (stopSeen || run.cancelled()) {
          run.outcome = QStringLiteral("stopped");
          s.appendStoppedNotice();
          finish(run, false);
          co_return;
        }
        run.workedThisRound = true;
      } else if (reply->stopReason == u"max_tokens") {
        appendTurn(s, QStringLiteral("user"), RunGates::kOutputLimit);
        s.setCurrentAction(QStringLiteral("Continuing the edit"));
      } else if (auto gate = gateTurn(run)) {
        appendTurn(s, QStringLiteral("user"), gate->first);
        s.setCurrentAction(gate->second);
      } else {
        exhaustedOrFinished = true;  // a natural finish
      }
    }

    // 13. The next step, unless the round is used up.
    if (!exhaustedOrFinished) {
      if (run.stepInRound < AgentSession::kMaxSteps - 1) {
        ++run.stepInRound;
        ++run.stepNumber;
        continue;
      }
      roundExhausted = true;
    }

    // 14. Loop exit.
    const QJsonArray wire = s.apiMessages();
    const bool unanswered =
        !wire.isEmpty() && wire.last().toObject().value(kRole) == QStringLiteral("user");
    const bool lastRound = roundExhausted && !(run.workedThisRound && run.roundsLeft != 1);
    if (roundExhausted && unanswered &&
        ((!s.entries().isEmpty() && isPlainAssistant(s.entries().last())) || lastRound))
      s.appendEntry(AgentChatEntry::assistant(RunGates::kStepLimitNote, true));
    if (roundExhausted && !lastRound) {
      QorProxy::clearRunToken();
      appendTurn(s, QStringLiteral("user"), RunGates::kBudgetTurn);
      s.setCurrentAction(QStringLiteral("Taking stock of the cut"));
      --run.roundsLeft;
      run.stepInRound = 0;
      run.workedThisRound = false;
      ++run.stepNumber;
      continue;
    }
    // A run that ran out of its budget did not finish the ask: it ends as stopped.
    run.outcome = roundExhausted ? QStringLiteral("stopped") : QStringLiteral("finished");
    finish(run, true);
    co_return;
  }
}

}  // namespace

AgentSession::RunLoop loop(Options options) {
  return [options](AgentSession& session, AgentSession::RunContext context) -> QCoro::Task<> {
    RunState run;
    run.session = &session;
    run.context = std::move(context);
    run.options = options;
    co_await runLoop(std::move(run));
  };
}

}  // namespace AgentRun
