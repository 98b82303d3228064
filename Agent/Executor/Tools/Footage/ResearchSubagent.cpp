#include "Agent/Executor/Tools/Footage/ResearchSubagent.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Model/MessagesWire.h"

#include <QJsonArray>
#include <QJsonObject>

#include <exception>

namespace ResearchSubagent {

namespace {

QJsonObject unexecutedBlock(const QString& toolUseId, const QString& why) {
  return {{QStringLiteral("type"), QStringLiteral("tool_result")},
          {QStringLiteral("tool_use_id"), toolUseId},
          {QStringLiteral("content"), why},
          {QStringLiteral("is_error"), true}};
}

QJsonObject resultBlock(const ToolResult& result, const QString& toolUseId) {
  if (result.isImage())
    return MessagesWire::imageToolResultBlock(result.base64, result.mediaType, result.text,
                                              toolUseId);
  return MessagesWire::toolResultBlock(result.json, toolUseId);
}

ToolResult notAvailable(const QString& name) {
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("error"), QStringLiteral("Tool ") + name +
                                    QStringLiteral(" is not available to research subagents.")}});
}

// The reply's text blocks joined with line breaks, trimmed.
QString reportOf(const QJsonArray& blocks) {
  QStringList texts;
  for (const QJsonValue& b : blocks) {
    const QJsonObject block = b.toObject();
    const QJsonValue text = block.value(QStringLiteral("text"));
    if (block.value(QStringLiteral("type")).toString() == u"text" && text.isString())
      texts.append(text.toString());
  }
  return texts.join(u'\n').trimmed();
}

// One result block per tool call that has an id, in call order; the calls
// run one after another.
QCoro::Task<QJsonArray> handleCalls(QJsonArray toolUses, QSet<QString> truncatedIds,
                                    AgentExecutor executor, std::shared_ptr<CancelSignal> cancel) {
  QJsonArray results;
  for (const QJsonValue& value : toolUses) {
    const QJsonObject call = value.toObject();
    const QJsonValue idValue = call.value(QStringLiteral("id"));
    const QJsonValue nameValue = call.value(QStringLiteral("name"));
    // Without an id no result can name the call.
    if (!idValue.isString()) continue;
    const QString id = idValue.toString();
    // A call without a name still needs its result, or the next request
    // is refused for a call left unanswered.
    if (!nameValue.isString()) {
      results.append(unexecutedBlock(id, kNoName));
      continue;
    }
    if (truncatedIds.contains(id)) {
      results.append(unexecutedBlock(id, kCutOff));
      continue;
    }
    const QString name = nameValue.toString();
    ToolResult result;
    if (!ToolCatalogue::researchToolNames().contains(name)) {
      result = notAvailable(name);
    } else {
      const QJsonValue input = call.value(QStringLiteral("input"));
      QCoro::Task<ToolResult> running = [&] {
        // The body takes the delegate_research call's cancellation as its own.
        const ToolCallCancel::Scope scope(cancel);
        return executor.execute(name, input.isObject() ? input.toObject() : QJsonObject{});
      }();
      result = co_await std::move(running);
    }
    results.append(resultBlock(result, id));
  }
  co_return results;
}

}  // namespace

const QString& systemPrompt() {
  static const QString text =
      QStringLiteral(
          "You are a research subagent inside the qor video editor. A lead editor gave you one "
          "study brief. You CANNOT edit anything \u2014 you read transcripts, survey footage, "
          "browse files, and look at frames, then report.\n\nHow to work:\n- Do exactly what the "
          "brief asks, on exactly the files/ids it names. Times are seconds.\n- FIRST call "
          "get_footage_notes for each file \u2014 if past notes exist, the looking is already "
          "done; build on them instead of re-surveying.\n- survey_footage gives a timecoded "
          "contact sheet of a whole file in one image; get_transcript gives every spoken word "
          "and sentence spans. One survey + one transcript is a full picture of a file. Never "
          "scan frame by frame.\n- BEFORE reporting, write_footage_notes for every file you "
          "studied: summary, shot ranges (tag b-roll), the quotable lines with exact spans. Your "
          "notes outlive this task \u2014 they are how the edit remembers the footage.\n- "
          "Selects are SENTENCES. Judge them like an editor: does this line advance a story, "
          "create a question, or land an emotion? ") +
      QStringLiteral("\"It's fine\"") +
      QStringLiteral(
          " is not a select.\n\nYour final message IS the deliverable the lead editor reads. "
          "Format it as plain compact text:\n- One line per select: [startSec-endSec] mediaId "
          "\u2014 the sentence (verbatim or tightly abridged) \u2014 one short reason.\n- Times "
          "are SOURCE seconds: the exact sentence span times get_transcript returns for a "
          "library file (mediaId form). The lead editor feeds your spans straight into "
          "assembly, so precision matters \u2014 never round, never estimate.\n- Note "
          "dialogue-free b-roll ranges the same way: [startSec-endSec] mediaId \u2014 what's "
          "visible \u2014 B-ROLL.\n- End with one sentence on what this material offers the "
          "story. No headers, no markdown, no preamble, nothing else.");
  return text;
}

QCoro::Task<QString> run(QString brief, int index, AgentExecutor executor, int maxSteps,
                         std::shared_ptr<CancelSignal> cancel) {
  Q_UNUSED(index);
  QJsonArray messages{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                  {QStringLiteral("content"), brief}}};
  for (int stepNumber = 1;; ++stepNumber) {
    if (cancel && cancel->isCancelled()) co_return kCancelled;
    AnthropicClient::StepResponse reply;
    std::exception_ptr failed;
    try {
      QCoro::Task<AnthropicClient::StepResponse> stepping =
          AnthropicClient::step(systemPrompt(), ToolCatalogue::researchDefinitions(), messages,
                                kEffort, kModel, {}, cancel.get());
      reply = co_await std::move(stepping);
    } catch (const AnthropicClient::Cancelled&) {
      co_return kCancelled;
    } catch (...) {
      failed = std::current_exception();
    }
    if (failed)
      co_return kFailedPrefix +
          AnthropicClient::failureText(failed, QStringLiteral("The model call failed."));
    if (reply.contentBlocks.isEmpty()) co_return kReturnedNothing;
    messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                {QStringLiteral("content"), reply.contentBlocks}});

    QJsonArray toolUses;
    for (const QJsonValue& b : reply.contentBlocks)
      if (b.toObject().value(QStringLiteral("type")).toString() == u"tool_use") toolUses.append(b);
    if (toolUses.isEmpty()) {
      const QString report = reportOf(reply.contentBlocks);
      co_return report.isEmpty() ? kNoFindings : report;
    }
    QCoro::Task<QJsonArray> handling =
        handleCalls(toolUses, reply.truncatedToolIds, executor, cancel);
    const QJsonArray results = co_await std::move(handling);
    messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), results}});
    if (stepNumber >= maxSteps) co_return kStepLimit;
  }
}

}  // namespace ResearchSubagent
