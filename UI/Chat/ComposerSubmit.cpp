// The composer's submission: the prompt, its context, the pasted-path
// import, the wait while signed out, and the hand-over to the session.

#include "Agent/Account/QorAccount.h"
#include "Agent/Session/AgentSession.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Chat/ChatComposer.h"

#include <QFileInfo>
#include <QPointer>

namespace {

QCoro::Task<> importPasted(QPointer<ProjectStore> store, QPointer<EditorUIState> ui, QUrl url) {
  if (!store) co_return;
  auto import = MediaImport::importFiles({url}, *store, std::nullopt);
  const MediaScan::Report report = co_await import;
  if (!ui) co_return;
  const QString name = QFileInfo(url.toLocalFile()).fileName();
  ui->setImportNotice(
      report.message().value_or(QStringLiteral("Imported ") + QString::number(report.imported) +
                                QStringLiteral(" from ") + name + QStringLiteral(".")));
}

}  // namespace

PromptContext::Message ChatComposer::messageContext() {
  PromptContext::Message m = PromptContext::message(selectionContext(), attachedReference_);
  setAttachedReference(std::nullopt);
  return m;
}

void ChatComposer::submit() {
  // Dictation first: the last chunk is cut and every chunk transcribed, so
  // the prompt goes out with the dictated words in the draft.
  if (dictation_->hasPendingWork()) {
    if (waitingForDictation_) return;
    waitingForDictation_ = true;
    dictation_->stop();
    dictation_->whenFinished(this, [this] {
      waitingForDictation_ = false;
      submit();
    });
    return;
  }
  const QString text = PromptContext::promptText(draft(), attachedLink_);
  if (!PromptContext::isSendable(text)) return;
  if (onLaunchStart_) onLaunchStart_();

  if (const auto location = MediaScan::pastedLocation(text)) {
    setDraft(QString());
    importPasted(&s_.store, &s_.ui, *location);
    return;
  }

  const bool signedIn = s_.isSignedIn ? s_.isSignedIn() : account().session().has_value();
  if (!signedIn) {
    // Nothing leaves and nothing is cleared: the prompt stays in the field.
    waitingForSignIn_ = true;
    emit signInNeeded();
    if (s_.showSignIn) s_.showSignIn();
    return;
  }

  waitingForSignIn_ = false;
  setDraft(QString());
  setAttachedLink(std::nullopt);
  dictation_->promptSent();
  send(text);
}

void ChatComposer::send(const QString& text) {
  s_.ui.setIsShowingProjects(false);
  s_.ui.setHasEnteredEditor(true);
  const PromptContext::Message context = messageContext();
  s_.session.submit(text, context.text, context.label);
}

QorAccount& ChatComposer::account() const {
  return s_.account ? *s_.account : QorAccount::shared();
}

void ChatComposer::signInFinished() {
  if (!waitingForSignIn_) return;
  const bool signedIn = s_.isSignedIn ? s_.isSignedIn() : account().session().has_value();
  if (!signedIn) return;
  waitingForSignIn_ = false;
  submit();
}
