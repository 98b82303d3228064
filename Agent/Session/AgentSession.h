#pragma once
// The chat agent of the open project: its transcript and wire history, the
// run in progress and what it is doing, the prompts waiting for it, and the
// audition groups its tools announced. One session lives for the whole
// process; switching projects reuses it.
//
// Thread contract: main thread only. Tasks that touch the session (the run,
// the queue drain, the delayed tick) hold it through a QPointer and do
// nothing once it is gone.
//
// Invariants, after every write:
// - layout().isEmpty() is true exactly when entries() is empty;
// - isStopping() implies isRunning(); the run's end clears both;
// - traceSteps() never holds the same line twice in a row, nor "stopping…";
// - queued() holds no duplicate ids and is the order of future runs.
//
// Runs. submit() queues while a run is busy, else fires send(), the run
// entry point: it ignores a blank prompt or a second run, marks the run
// started (beginRun), awaits the installed run loop, and ends the run
// (endRun: flags cleared, the queue drained 0.35 s later, the conversation
// saved). A run loop may call endRun() itself to do work after it; send()
// then does not repeat it. Without a run loop installed the run ends at
// once. The run loop reaches tools only through runTool() / executeTool(),
// which refuse once the project the run started on has been replaced.
//
// Stop: stop() raises the running run's CancelSignal whoever started it
// (the queue, or the MCP bridge awaiting send() directly).
//
// Switching projects: the transcript, the wire history, the reply pills
// and the pending take groups of the last project go; the saved
// conversation of the new one comes back with the pills its last reply
// offers. The queue and the failure counts stay.
//
// Switching projects during a run: the moment the store loads another
// document the run is stopped as the user's Stop does, and the conversation
// switch waits for the run's end; the stopped run's last entries are saved
// with its own project's conversation, never the new one's.
// The executor's reference memory (ReferenceSession: the last analysed
// reference, the shot studies) is replaced the moment another document
// loads; a stopped run still under way keeps the record it began with.

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Session/AgentChatEntry.h"
#include "Agent/Session/ChatLayout.h"
#include "Agent/Session/GenerationFailureGuard.h"
#include "Platform/NotificationHub.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CancelSignal;
class Exporter;
class PlaybackController;
class ProjectPersistence;
class ProjectStore;
class QTimer;

class AgentSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
  Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
  Q_PROPERTY(int streamTick READ streamTick NOTIFY streamTickChanged)

 public:
  static constexpr int kMaxSteps = 40;       // step budget of one round of a run
  static constexpr int kDrainDelayMs = 350;  // pause between a run's end and the next queued prompt
  static const QString kStoppingLabel;       // "stopping…"
  static const QString kFirstLabel;          // "Reading the brief"

  // The audition kinds, in the order stamping processes them.
  enum class Audition { music, voice, video, caption, enhance, referenceSearch };

  struct RunRequest {
    QString prompt;
    std::optional<QString> context;
    std::optional<QString> contextLabel;
  };
  // What a run is handed: its request, its stop request (raised by stop()),
  // and the project it runs on.
  struct RunContext {
    RunRequest request;
    std::shared_ptr<CancelSignal> cancel;
    quint64 documentEpoch = 0;
  };
  // The body of a run, between its start and its end bookkeeping.
  using RunLoop = std::function<QCoro::Task<>(AgentSession&, RunContext)>;

  // Over the application's store, player and exporter (not owned; they
  // outlive the session).
  AgentSession(ProjectStore& store, PlaybackController& playback, Exporter& exporter,
               QObject* parent = nullptr);
  ~AgentSession() override;

  // State, as views read it.
  ChatLayout& layout() { return layout_; }
  const QList<AgentChatEntry>& entries() const { return entries_; }
  bool isRunning() const { return isRunning_; }
  const QStringList& quickReplies() const { return quickReplies_; }
  bool isStopping() const { return isStopping_; }
  const std::optional<QString>& currentAction() const { return currentAction_; }
  const QStringList& traceSteps() const { return traceSteps_; }
  int streamTick() const { return streamTick_; }
  const QJsonArray& apiMessages() const { return apiMessages_; }
  const QList<QueuedPrompt>& queued() const { return queued_; }
  AgentExecutor& executor() { return executor_; }
  ProjectStore& store() const { return store_; }
  const GenerationFailureGuard::Counts& paidFailures() const { return paidFailures_; }
  ProjectPersistence* persistence() const { return persistence_; }
  // The latest group of `kind` announced and not yet attached to a reply;
  // pendingAll gives every one of them, oldest first (only voice groups
  // gather: a later group of another kind replaces the one before).
  std::optional<QString> pending(Audition kind) const;
  QStringList pendingAll(Audition kind) const;
  // Key of the conversation the transcript belongs to (the document id).
  const QString& conversationKey() const { return conversationKey_; }

  // Writers for the run loop, the observers and the conversation file.
  void setEntries(QList<AgentChatEntry> entries);
  void appendEntry(const AgentChatEntry& entry);
  void replaceEntry(qsizetype index, const AgentChatEntry& entry);
  void setCurrentAction(const std::optional<QString>& action);
  void setQuickReplies(const QStringList& replies);
  void setApiMessages(const QJsonArray& messages);
  void bumpStreamTick();
  // Adds `id` to the pending voice groups, or replaces the pending group
  // of another kind; none clears the kind's pending groups.
  void setPending(Audition kind, const std::optional<QString>& id);
  // The document controller, for the session and its executor (not owned).
  void setPersistence(ProjectPersistence* persistence);

  // Prompt intake, queue and stop.
  void submit(const QString& prompt, const std::optional<QString>& context = std::nullopt,
              const std::optional<QString>& contextLabel = std::nullopt);
  void promoteQueued(const QUuid& id);
  void discardQueued(const QUuid& id);
  void stop();

  // The run entry point (the queue fires it; the MCP bridge awaits it).
  QCoro::Task<> send(QString prompt, std::optional<QString> context = std::nullopt,
                     std::optional<QString> contextLabel = std::nullopt);
  void setRunLoop(RunLoop loop) { runLoop_ = std::move(loop); }

  // Executes one tool call of the run `run`: refused once the run's project
  // has been replaced, and for a paid tool that already failed too often in
  // this run; a paid tool's failure is counted.
  QCoro::Task<AgentExecutor::ToolResult> runTool(RunContext run, QString name, QJsonObject input);
  // The same without the failure guard (the run loop applies the guard
  // around its watchdog): refused only once the run's project is replaced.
  QCoro::Task<AgentExecutor::ToolResult> executeTool(RunContext run, QString name,
                                                     QJsonObject input);
  // The tool-result block of the wire history for `result` answering `toolUseId`.
  static QJsonObject toolResultDict(const AgentExecutor::ToolResult& result,
                                    const QString& toolUseId);

  // Shrinks the wire history: old long tool-result texts are cut to their
  // head, tool-result images beyond the newest four become a short text.
  void compactHistory();
  // Ends the transcript with the "stopped" notice, replacing an empty
  // assistant bubble at its end.
  void appendStoppedNotice();

  // The first part of a run's end: flags cleared, the next queued prompt
  // scheduled, the conversation saved unless `save` is false (a run loop
  // that does end work of its own saves once after it). Does nothing when
  // no run is going.
  void endRun(bool save = true);
  // The failure guard over this run's counts.
  std::optional<AgentExecutor::ToolResult> paidCallRefusal(const QString& name) const;
  void notePaidOutcome(const QString& name, const AgentExecutor::ToolResult& result);

  // Attaches the pending audition ids to the newest eligible reply.
  void stampPendingAudition();

  // Conversation file of the project.
  void persistConversation();
  void restoreConversation();
  void clear();
  void switchDocument();

 signals:
  void entriesChanged();
  void isRunningChanged(bool isRunning);
  void quickRepliesChanged();
  void isStoppingChanged(bool isStopping);
  void currentActionChanged();
  void traceStepsChanged();
  void streamTickChanged(int streamTick);
  void queuedChanged();

 private:
  void fire(const RunRequest& request);
  void drainQueue();
  void beginRun();
  void observeNotifications();
  void forgetNotifications();
  void onBridgeEdit(const QVariantMap& edit);
  void setRunning(bool running);
  void setStopping(bool stopping);
  void onDocumentReplaced();
  void replaceConversation();
  QString storeKey() const;

  ProjectStore& store_;
  ChatLayout layout_;
  QList<AgentChatEntry> entries_;
  bool isRunning_ = false;
  QStringList quickReplies_;
  bool isStopping_ = false;
  std::optional<QString> currentAction_;
  QStringList traceSteps_;
  int streamTick_ = 0;
  QJsonArray apiMessages_;
  AgentExecutor executor_;
  std::optional<QCoro::Task<>> runTask_;
  GenerationFailureGuard::Counts paidFailures_;
  QPointer<ProjectPersistence> persistence_;
  QStringList pending_[6];
  QList<QueuedPrompt> queued_;

  RunLoop runLoop_;
  std::shared_ptr<CancelSignal> runCancel_;
  quint64 documentEpoch_ = 0;  // raised whenever the store loads another document
  QString conversationKey_;
  bool switchAfterRun_ = false;
  QTimer* bridgePersistTimer_ = nullptr;  // the delayed save after outside edits
  QList<ObserverToken> observerTokens_;
};
