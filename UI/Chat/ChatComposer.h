#pragma once
// Where the user writes a request to the agent: the draft, a video link
// lifted out of it into a pill, one dropped media file as a reference, the
// selection chip, and the send, queue and stop buttons. Every send path
// (Return, the send and queue buttons) calls submit(), which builds the
// prompt and its context and hands it to the session (queued while a run is
// busy), imports a pasted file path instead, or waits while no account is
// signed in. While it waits the prompt stays in the field, where the user
// can still read and change it, and `signInNeeded` asks the column to say
// what is missing; the first sign-in afterwards sends what the field then
// holds. Dictation: the microphone button and "qor.dictationKey" start and
// stop the composer's DictationController (a tap toggles, a hold past
// 0.35 s records until release); while it listens the takeover stands in
// for the field and each transcribed chunk rewrites the draft; submit()
// first finishes dictation (the last chunk transcribed) and then sends.
//
// Main thread only. The session, editor state, store and hub outlive the
// composer.

#include "UI/Chat/DictationController.h"
#include "UI/Chat/PromptContext.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AgentSession;
class AnimatedValue;
struct MotionTiming;
class ChatIconButton;
class DictationTakeover;
class MicButton;
class EditorUIState;
class NotificationHub;
class ProjectStore;
class QorAccount;
class QLabel;
class QTimer;
class SendButton;

// The multi-line field: Return submits, Shift+Return breaks the line,
// Escape gives up focus. Grows from 1 to 14 lines. Object name "qor.composer".
class ComposerField : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ComposerField(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Whether the change under way comes from a key typed (or composed by an
  // input method) into the field; false for a paste, a drop and the text
  // the program sets.
  bool isTyping() const { return typing_; }

 signals:
  void submitRequested();
  void focusChanged(bool focused);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool typing_ = false;
};

class ChatComposer : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    AgentSession& session;
    EditorUIState& ui;
    ProjectStore& store;
    NotificationHub& hub;
    // Whether an account is signed in; none: the account's session.
    std::function<bool()> isSignedIn = nullptr;
    // Asks the application to show its sign-in overlay, besides `signInNeeded`.
    std::function<void()> showSignIn = nullptr;
    // The account signed in to; none: the shared account.
    QorAccount* account = nullptr;
    // Whether the editor's selection is offered (the chip, and the prompt's
    // selection context): false on the projects home, which shows no clips.
    bool showsSelection = true;
  };

  // A video link typed key by key is lifted into the pill once it is whole:
  // when a blank follows it, at a send, or after this long without a key.
  // A pasted, dropped, seeded or dictated link is lifted at once.
  static constexpr int kTypedLinkPauseMs = 1500;

  explicit ChatComposer(Services services, std::function<void()> onLaunchStart = nullptr,
                        QWidget* parent = nullptr);
  ~ChatComposer() override;

  QString draft() const;
  void setDraft(const QString& text);
  const std::optional<QUrl>& attachedLink() const { return attachedLink_; }
  void setAttachedLink(const std::optional<QUrl>& link);
  const std::optional<QUrl>& attachedReference() const { return attachedReference_; }
  void setAttachedReference(const std::optional<QUrl>& reference);
  // A submit was refused for want of a sign-in and nothing was sent since.
  bool isWaitingForSignIn() const { return waitingForSignIn_; }

  // Sends, queues, imports or waits with the draft (see the class comment).
  void submit();
  // A sign-in ended (the account signed in, or the sign-in was given up):
  // when the composer waits and an account is signed in now, the draft is
  // submitted; otherwise nothing changes and the draft stays.
  void signInFinished();
  // The selection chip's description, recomputed on each read; none while
  // the composer does not offer the selection.
  std::optional<PromptContext::Selection> selectionContext() const;
  // Context for the model; consumes the attached reference.
  PromptContext::Message messageContext();
  void focusField();

  ComposerField* field() const { return field_; }
  SendButton* sendButton() const { return send_; }
  // How the input bar is drawn now: its focus look (0 unfocused, 1 focused)
  // and its empty-chat look (0 conversation, 1 empty chat).
  double focusLook() const;
  double emptyLook() const;
  // The opacity `piece` (the link pill, the reference chip, the selection
  // chip or its label, the field, the dictation takeover or the status
  // line) is drawn with now: each fades in as it comes. What goes leaves a
  // picture (LeavingPicture::on(composer)) that fades out and moves down.
  static double pieceOpacity(const QWidget* piece);
  SendButton* queueButton() const { return queue_; }
  ChatIconButton* stopButton() const { return stop_; }
  QorAccount& account() const;
  QWidget* linkPill() const { return linkPill_; }
  QWidget* referenceChip() const { return referenceChip_; }
  QWidget* selectionChip() const { return selectionChip_; }
  QLabel* statusLine() const { return status_; }
  DictationController& dictation() const { return *dictation_; }
  MicButton* micButton() const { return mic_; }
  DictationTakeover* takeover() const { return takeover_; }

 signals:
  // A prompt could not go out because no account is signed in.
  void signInNeeded();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onDraftChanged();
  // Lifts the draft's first video link into the pill; false when it has
  // none or a link is attached. `typed`: the blanks either side of the link
  // become one and the cursor stays where the link was, so typing goes on.
  bool liftLink(bool typed);
  // Whether the draft's first link is still being typed: the cursor is in
  // it or at the end of the word that holds it.
  bool typedLinkUnderway() const;
  void refreshButtons();
  void refreshSelection();
  void refreshLayout();
  void applyLook();
  static void fadeIn(QWidget* piece, const MotionTiming& timing);
  // A picture of `piece` fades out and moves down over the composer while
  // the piece itself goes at once.
  void leave(QWidget* piece, const MotionTiming& timing);
  void send(const QString& text);
  void armFirstRunFocus();
  void toggleDictation();
  void onDictationKey(const QVariant& payload);
  void refreshDictation();
  void refreshStatus();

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
  QTimer* linkPause_ = nullptr;  // lifts a typed link after a pause
  std::optional<QUrl> attachedReference_;
  bool waitingForSignIn_ = false;
  bool inputFocused_ = false;
  AnimatedValue* focusLook_ = nullptr;  // the bar's focused border, eased
  AnimatedValue* emptyLook_ = nullptr;  // the empty chat's deeper shadow
  QString barStyle_;
  bool firstShown_ = false;
  DictationController* dictation_ = nullptr;
  MicButton* mic_ = nullptr;
  DictationTakeover* takeover_ = nullptr;
  DictationKey dictationKey_;
  QElapsedTimer keyClock_;
  bool waitingForDictation_ = false;
};
