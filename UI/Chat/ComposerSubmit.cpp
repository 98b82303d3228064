// The composer's submission: the prompt, its context, the pasted-path
// import, the wait while signed out, and the hand-over to the session.

#include "Agent/Account/QorAccount.h"
#include "Agent/Session/AgentSession.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Chat/ChatComposer.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// What a pasted location brought in, when the importer has nothing to add:
// the file by its name ("Imported shot_2.mp4."), or the count of files and
// the folder they came from ("Imported 3 files from Shoot.").
QString importedText(const MediaScan::Report& report, const QUrl& location) {
  const QFileInfo info(location.toLocalFile());
  if (!info.isDir() && report.imported == 1)
    return QStringLiteral("Imported ") + info.fileName() + QStringLiteral(".");
  const QString files = report.imported == 1
                            ? QStringLiteral("1 file")
                            : QString::number(report.imported) + QStringLiteral(" files");
  const QString from = info.isDir() ? QDir(info.filePath()).dirName() : info.fileName();
  return QStringLiteral("Imported ") + files + QStringLiteral(" from ") + from +
         QStringLiteral(".");
}

QCoro::Task<> importPasted(QPointer<ProjectStore> store, QPointer<EditorUIState> ui, QUrl url) {
  if (!store) co_return;
  auto import = MediaImport::importFiles({url}, *store, std::nullopt);
  const MediaScan::Report report = co_await import;
  if (!ui) co_return;
  ui->setImportNotice(report.message().value_or(importedText(report, url)));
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
  // A link still being typed is whole now.
  linkPause_->stop();
  liftLink(false);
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
