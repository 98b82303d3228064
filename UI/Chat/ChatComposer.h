#pragma once
// Where the user writes a request to the agent: the draft, a video link
// lifted out of it into a pill, one dropped media file as a reference, the
// selection chip, and the send, queue and stop buttons. Every send path
// (Return, the send and queue buttons) calls submit(), which builds the
// prompt and its context and hands it to the session (queued while a run is
// busy), imports a pasted file path instead, or holds the prompt while no
// account is signed in. Dictation is not built: there is no microphone
// button and "qor.dictationKey" is not observed.
//
// Main thread only. The session, editor state, store and hub outlive the
// composer.

#include "UI/Chat/PromptContext.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AgentSession;
class ChatIconButton;
class EditorUIState;
class NotificationHub;
class ProjectStore;
class QLabel;
class SendButton;

// The multi-line field: Return submits, Shift+Return breaks the line,
// Escape gives up focus. Grows from 1 to 14 lines. Object name "qor.composer".
class ComposerField : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ComposerField(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void submitRequested();
  void focusChanged(bool focused);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class ChatComposer : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    AgentSession& session;
    EditorUIState& ui;
    ProjectStore& store;
    NotificationHub& hub;
    // Whether an account is signed in; none: the shared account's session.
    std::function<bool()> isSignedIn = nullptr;
    // Asks the application to show its sign-in overlay; none: nothing shown.
    std::function<void()> showSignIn = nullptr;
  };

  explicit ChatComposer(Services services, std::function<void()> onLaunchStart = nullptr,
                        QWidget* parent = nullptr);
  ~ChatComposer() override;

  QString draft() const;
  void setDraft(const QString& text);
  const std::optional<QUrl>& attachedLink() const { return attachedLink_; }
  void setAttachedLink(const std::optional<QUrl>& link);
  const std::optional<QUrl>& attachedReference() const { return attachedReference_; }
  void setAttachedReference(const std::optional<QUrl>& reference);
  // The prompt held while signed out, until the sign-in overlay closes.
  const std::optional<QString>& pendingPrompt() const { return pendingPrompt_; }

  // Sends, queues, imports or holds the draft (see the class comment).
  void submit();
  // The sign-in overlay closed: a held prompt is sent when signed in now,
  // else it goes back into the draft.
  void signInOverlayClosed();
  // The selection chip's description, recomputed on each read.
  std::optional<PromptContext::Selection> selectionContext() const;
  // Context for the model; consumes the attached reference.
  PromptContext::Message messageContext();
  void focusField();

  ComposerField* field() const { return field_; }
  SendButton* sendButton() const { return send_; }
  SendButton* queueButton() const { return queue_; }
  ChatIconButton* stopButton() const { return stop_; }
  QWidget* linkPill() const { return linkPill_; }
  QWidget* referenceChip() const { return referenceChip_; }
  QWidget* selectionChip() const { return selectionChip_; }
  QLabel* statusLine() const { return status_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onDraftChanged();
  void refreshButtons();
  void refreshSelection();
  void refreshLayout();
  void send(const QString& text);
  void armFirstRunFocus();

  Services s_;
  std::function<void()> onLaunchStart_;
  ComposerField* field_ = nullptr;
  QWidget* bar_ = nullptr;
  QWidget* linkPill_ = nullptr;
  QLabel* linkText_ = nullptr;
  QWidget* referenceChip_ = nullptr;
  QLabel* referenceText_ = nullptr;
  QWidget* selectionChip_ = nullptr;
  QLabel* selectionText_ = nullptr;
  ChatIconButton* selectionIcon_ = nullptr;
  QLabel* status_ = nullptr;
  SendButton* send_ = nullptr;
  SendButton* queue_ = nullptr;
  ChatIconButton* stop_ = nullptr;
  std::optional<QUrl> attachedLink_;
  std::optional<QUrl> attachedReference_;
  std::optional<QString> pendingPrompt_;
  bool inputFocused_ = false;
  bool firstShown_ = false;
};
