#include "UI/Chat/ChatComposer.h"

#include "Agent/Session/AgentSession.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/NotificationHub.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Chat/DictationTakeover.h"
#include "UI/Chat/LeavingPicture.h"
#include "UI/Chat/MicButton.h"
#include "UI/Chat/VideoLinks.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kMaxLines = 14;

// The pieces' motion: the link pill and the reference chip in and out, the
// selection chip and its label, the listening swap and the status line.
const MotionTiming kAttachment = MotionTiming::easeOut(0.16);
const MotionTiming kSelection = MotionTiming::easeInOut(0.16);
const MotionTiming kListening = MotionTiming::easeInOut(0.18);

// A space or a tab: what the draft's tidying collapses.
bool isDraftBlank(QChar c) { return c == u' ' || c == u'\t'; }

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

// A capsule chip: a symbol, a one-line label and a close cross.
QWidget* makeChip(QWidget* parent, const QString& objectName, const QString& fill,
                  const QString& border, ChatIconButton** icon, QLabel** text,
                  ChatIconButton** close) {
  auto* chip = new QWidget(parent);
  chip->setObjectName(objectName);
  chip->setAttribute(Qt::WA_StyledBackground);
  chip->setStyleSheet(QStringLiteral("#%1 { background: %2; border: %3; border-radius: 11px; }")
                          .arg(objectName, fill, border));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(9, 5, 9, 5);
  row->setSpacing(6);
  *icon = new ChatIconButton(QString(), 9, QorColors::accent, chip);
  (*icon)->setFixedSize(10, 10);
  (*icon)->setAttribute(Qt::WA_TransparentForMouseEvents);
  *text = new QLabel(chip);
  (*text)->setFont(QorFont::qorMicro());
  *close = new ChatIconButton(QStringLiteral("xmark"), 7, QorColors::fg30, chip);
  (*close)->setFixedSize(12, 12);
  (*close)->setToolTip(QStringLiteral("Remove"));
  row->addWidget(*icon);
  row->addWidget(*text);
  row->addWidget(*close);
  chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return chip;
}

}  // namespace

ComposerField::ComposerField(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("qor.composer"));
  setAccessibleName(QStringLiteral("qor.composer"));
  setFont(QorFont::qorBody());
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: transparent; color: %1; "
                     "selection-background-color: %2; }")
          .arg(QorColors::css(QorColors::fg), QorColors::css(withAlpha(QorColors::accent, 0.4))));
  QPalette pal = palette();
  pal.setColor(QPalette::PlaceholderText, QorColors::fg30);
  pal.setColor(QPalette::Text, QorColors::fg);
  setPalette(pal);
  document()->setDocumentMargin(0);
  connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize ComposerField::sizeHint() const {
  const int lineHeight = fontMetrics().lineSpacing() + 3;
  int lines = 1;
  if (width() > 0) {
    // Visual lines at the current width.
    int count = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
      count += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    lines = std::clamp(count, 1, kMaxLines);
  }
  return {200, lines * lineHeight + 4};
}

void ComposerField::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
    emit submitRequested();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    clearFocus();
    return;
  }
  typing_ = !event->matches(QKeySequence::Paste);
  QPlainTextEdit::keyPressEvent(event);
  typing_ = false;
}

void ComposerField::inputMethodEvent(QInputMethodEvent* event) {
  typing_ = true;
  QPlainTextEdit::inputMethodEvent(event);
  typing_ = false;
}

void ComposerField::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  emit focusChanged(true);
}

void ComposerField::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  emit focusChanged(false);
}

ChatComposer::ChatComposer(Services services, std::function<void()> onLaunchStart, QWidget* parent)
    : QWidget(parent), s_(std::move(services)), onLaunchStart_(std::move(onLaunchStart)) {
  setAcceptDrops(true);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(6);

  // Link pill.
  ChatIconButton* linkIcon = nullptr;
  ChatIconButton* linkClose = nullptr;
  linkPill_ = makeChip(this, QStringLiteral("qorLinkPill"), QorColors::css(QorColors::raised),
                       QStringLiteral("1px solid ") + QorColors::css(QorColors::borderFaint),
                       &linkIcon, &linkText_, &linkClose);
  linkIcon->setSymbol(QStringLiteral("link"));
  linkText_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg60)));
  linkPill_->setMaximumWidth(300);
  connect(linkClose, &QAbstractButton::clicked, this, [this] { setAttachedLink(std::nullopt); });
  outer->addWidget(linkPill_, 0, Qt::AlignLeft);

  // Reference chip.
  ChatIconButton* refIcon = nullptr;
  ChatIconButton* refClose = nullptr;
  referenceChip_ =
      makeChip(this, QStringLiteral("qorReferenceChip"), QorColors::css(QorColors::white(0.05)),
               QStringLiteral("none"), &refIcon, &referenceText_, &refClose);
  refIcon->setSymbol(QStringLiteral("paperclip"));
  refIcon->setColours(withAlpha(QorColors::accent, 0.85), withAlpha(QorColors::accent, 0.85));
  referenceText_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg45)));
  connect(refClose, &QAbstractButton::clicked, this,
          [this] { setAttachedReference(std::nullopt); });
  outer->addWidget(referenceChip_, 0, Qt::AlignLeft);

  // Input bar.
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("qorInputBar"));
  bar_->setAttribute(Qt::WA_StyledBackground);
  auto* shadow = new QGraphicsDropShadowEffect(bar_);
  shadow->setColor(QColor(0, 0, 0, 140));
  bar_->setGraphicsEffect(shadow);
  auto* barColumn = new QVBoxLayout(bar_);
  barColumn->setContentsMargins(0, 0, 0, 0);
  barColumn->setSpacing(0);

  ChatIconButton* selClose = nullptr;
  selectionChip_ = makeChip(
      bar_, QStringLiteral("qorSelectionChip"), QorColors::css(withAlpha(QorColors::accent, 0.1)),
      QStringLiteral("1px solid ") + QorColors::css(withAlpha(QorColors::accent, 0.25)),
      &selectionIcon_, &selectionText_, &selClose);
  selectionText_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg60)));
  connect(selClose, &QAbstractButton::clicked, this,
          [this] { s_.ui.setSelectedClipID(std::nullopt); });
  auto* chipRow = new QHBoxLayout;
  chipRow->setContentsMargins(12, 10, 0, 0);
  chipRow->addWidget(selectionChip_);
  chipRow->addStretch();
  barColumn->addLayout(chipRow);

  dictation_ = new DictationController(this);
  field_ = new ComposerField(bar_);
  takeover_ = new DictationTakeover(dictation_, bar_);
  takeover_->setVisible(false);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->setObjectName(QStringLiteral("qorFieldRow"));
  fieldRow->addWidget(field_);
  fieldRow->addWidget(takeover_);
  barColumn->addLayout(fieldRow);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(14, 0, 8, 8);
  bottom->setSpacing(8);
  status_ = new QLabel(QStringLiteral("qor edits for you"), bar_);
  status_->setFont(QorFont::qorMicro());
  status_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg20)));
  bottom->addWidget(status_);
  bottom->addStretch();
  mic_ = new MicButton(dictation_, bar_);
  bottom->addWidget(mic_);
  queue_ = new SendButton(bar_);
  queue_->setToolTip(QStringLiteral("Queue for after this run  ⏎"));
  send_ = new SendButton(bar_);
  send_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  stop_ = new ChatIconButton(QStringLiteral("stop.fill"), 10, QorColors::fg, bar_);
  stop_->setFixedSize(25, 25);
  stop_->setStyleSheet(QStringLiteral("border-radius: 12px; background: %1;")
                           .arg(QorColors::css(QorColors::white(0.1))));
  stop_->setAttribute(Qt::WA_StyledBackground);
  bottom->addWidget(queue_);
  bottom->addWidget(stop_);
  bottom->addWidget(send_);
  barColumn->addLayout(bottom);
  outer->addWidget(bar_);

  connect(field_, &ComposerField::submitRequested, this, &ChatComposer::submit);
  connect(send_, &QAbstractButton::clicked, this, &ChatComposer::submit);
  connect(queue_, &QAbstractButton::clicked, this, &ChatComposer::submit);
  connect(stop_, &QAbstractButton::clicked, this, [this] { s_.session.stop(); });
  linkPause_ = new QTimer(this);
  linkPause_->setSingleShot(true);
  linkPause_->setInterval(kTypedLinkPauseMs);
  connect(linkPause_, &QTimer::timeout, this, [this] { liftLink(true); });
  connect(field_, &QPlainTextEdit::textChanged, this, &ChatComposer::onDraftChanged);
  connect(field_, &ComposerField::focusChanged, this, [this](bool focused) {
    inputFocused_ = focused;
    s_.ui.setIsTypingInChat(focused);
    refreshLayout();
  });

  connect(&s_.session, &AgentSession::isRunningChanged, this, &ChatComposer::refreshButtons);
  connect(&s_.session, &AgentSession::isStoppingChanged, this, &ChatComposer::refreshButtons);
  connect(&s_.session.layout(), &ChatLayout::isEmptyChanged, this, &ChatComposer::refreshLayout);
  connect(&s_.ui, &EditorUIState::selectedIDsChanged, this, &ChatComposer::refreshSelection);
  connect(&s_.ui, &EditorUIState::primaryClipIDChanged, this, &ChatComposer::refreshSelection);
  connect(&s_.ui, &EditorUIState::motionFocusChanged, this, &ChatComposer::refreshSelection);
  connect(&s_.store, &ProjectStore::revisionChanged, this, &ChatComposer::refreshSelection);
  connect(&s_.ui, &EditorUIState::focusChatTokenChanged, this,
          [this] { QTimer::singleShot(80, this, &ChatComposer::focusField); });
  connect(&s_.ui, &EditorUIState::isOnboardingActiveChanged, this, &ChatComposer::armFirstRunFocus);
  s_.hub.addObserver(QStringLiteral("qor.composerSeed"), this, [this](const QVariant& payload) {
    if (payload.typeId() != QMetaType::QString) return;
    setDraft(payload.toString());
    focusField();
  });

  keyClock_.start();
  dictation_->onText = [this](const QString& text) { setDraft(text); };
  connect(mic_, &QAbstractButton::clicked, this, [this] {
    toggleDictation();
    focusField();
  });
  connect(dictation_, &DictationController::isListeningChanged, this,
          &ChatComposer::refreshDictation);
  connect(dictation_, &DictationController::isTranscribingChanged, this,
          &ChatComposer::refreshStatus);
  connect(dictation_, &DictationController::hintChanged, this, &ChatComposer::refreshStatus);
  s_.hub.addObserver(QStringLiteral("qor.dictationKey"), this,
                     [this](const QVariant& payload) { onDictationKey(payload); });

  setAttachedLink(std::nullopt);
  setAttachedReference(std::nullopt);
  refreshSelection();
  refreshButtons();
  refreshLayout();
}

ChatComposer::~ChatComposer() {
  // The field loses focus while the composer's children go away.
  field_->disconnect(this);
}

QString ChatComposer::draft() const { return field_->toPlainText(); }

void ChatComposer::setDraft(const QString& text) {
  if (text == draft()) return;
  field_->setPlainText(text);
  field_->moveCursor(QTextCursor::End);
}

void ChatComposer::fadeIn(QWidget* piece, const MotionTiming& timing) {
  auto* fade =
      piece->findChild<AnimatedValue*>(QStringLiteral("qorFade"), Qt::FindDirectChildrenOnly);
  if (!fade) {
    fade = new AnimatedValue(1, piece);
    fade->setObjectName(QStringLiteral("qorFade"));
    Motion::fadeWith(*piece, *fade);
  }
  fade->set(0);
  fade->to(1, timing);
}

double ChatComposer::pieceOpacity(const QWidget* piece) {
  const auto* fade =
      piece->findChild<AnimatedValue*>(QStringLiteral("qorFade"), Qt::FindDirectChildrenOnly);
  return fade ? fade->value() : 1;
}

void ChatComposer::leave(QWidget* piece, const MotionTiming& timing) {
  // Down towards the bottom edge by its own height while it fades.
  LeavingPicture::leave(*piece, *this, timing, piece->height());
}

void ChatComposer::setAttachedLink(const std::optional<QUrl>& link) {
  const bool arriving = link && !attachedLink_;
  if (!link && attachedLink_) leave(linkPill_, kAttachment);
  attachedLink_ = link;
  linkPill_->setVisible(link.has_value());
  if (arriving) fadeIn(linkPill_, kAttachment);
  if (link) {
    linkText_->setText(VideoLinks::label(*link));
    linkPill_->setToolTip(link->toString());
  }
  refreshButtons();
}

void ChatComposer::setAttachedReference(const std::optional<QUrl>& reference) {
  const bool arriving = reference && !attachedReference_;
  if (!reference && attachedReference_) leave(referenceChip_, kAttachment);
  attachedReference_ = reference;
  referenceChip_->setVisible(reference.has_value());
  if (arriving) fadeIn(referenceChip_, kAttachment);
  if (reference) referenceText_->setText(QFileInfo(reference->toLocalFile()).fileName());
}

void ChatComposer::onDraftChanged() {
  takeover_->setHeard(draft());
  if (field_->isTyping() && typedLinkUnderway()) {
    linkPause_->start();
    refreshButtons();
    return;
  }
  linkPause_->stop();
  if (liftLink(field_->isTyping())) return;
  refreshButtons();
}

bool ChatComposer::typedLinkUnderway() const {
  if (attachedLink_) return false;
  const QString text = draft();
  const QList<VideoLinks::Found> found = VideoLinks::links(text);
  if (found.isEmpty()) return false;
  qsizetype wordEnd = found.first().start + found.first().length;
  while (wordEnd < text.size() && !text.at(wordEnd).isSpace()) ++wordEnd;
  const int cursor = field_->textCursor().position();
  return cursor >= found.first().start && cursor <= wordEnd;
}

bool ChatComposer::liftLink(bool typed) {
  if (attachedLink_) return false;
  const QString text = draft();
  const QList<VideoLinks::Found> found = VideoLinks::links(text);
  if (found.isEmpty()) return false;
  QString rest = text;
  qsizetype at = found.first().start;
  rest.remove(at, found.first().length);
  setAttachedLink(found.first().url);
  if (!typed) {
    setDraft(VideoLinks::tidied(rest));  // re-enters once, stops: a link is attached
    return true;
  }
  while (at > 0 && at < rest.size() && isDraftBlank(rest.at(at - 1)) && isDraftBlank(rest.at(at)))
    rest.remove(at, 1);
  if (at == 0)
    while (!rest.isEmpty() && isDraftBlank(rest.at(0))) rest.remove(0, 1);
  setDraft(rest);
  QTextCursor cursor = field_->textCursor();
  cursor.setPosition(int(std::min(at, rest.size())));
  field_->setTextCursor(cursor);
  return true;
}

void ChatComposer::toggleDictation() {
  if (dictation_->isListening())
    dictation_->stop();
  else
    dictation_->start(draft());
}

void ChatComposer::onDictationKey(const QVariant& payload) {
  if (payload.typeId() != QMetaType::QString) return;
  switch (dictationKey_.react(payload.toString(), keyClock_.elapsed(), dictation_->isListening())) {
    case DictationKey::Action::toggle:
      toggleDictation();
      break;
    case DictationKey::Action::stop:
      dictation_->stop();
      break;
    case DictationKey::Action::none:
      break;
  }
}

void ChatComposer::refreshDictation() {
  const bool listening = dictation_->isListening();
  takeover_->setHeard(draft());
  const bool swapped = takeover_->isVisibleTo(this) != listening;
  if (swapped && !listening) LeavingPicture::leave(*takeover_, *this, kListening);  // a fade only
  field_->setVisible(!listening);
  takeover_->setVisible(listening);
  if (swapped) fadeIn(listening ? static_cast<QWidget*>(takeover_) : field_, kListening);
  if (!listening) QTimer::singleShot(50, this, &ChatComposer::focusField);
  refreshStatus();
}

void ChatComposer::refreshStatus() {
  QString text = QStringLiteral("qor edits for you");
  QColor colour = QorColors::fg20;
  if (dictation_->isListening()) {
    text = dictation_->isTranscribing() ? QStringLiteral("writing it down")
                                        : QStringLiteral("listening");
    colour = QorColors::fg45;
  } else if (dictation_->hint()) {
    text = *dictation_->hint();
    colour = QorColors::fg45;
  }
  if (text == status_->text()) return;
  // The old line fades out where it was while the new one fades in.
  if (isVisible()) {
    LeavingPicture::leave(*status_, *this, kListening);
    fadeIn(status_, kListening);
  }
  status_->setText(text);
  status_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(colour)));
}

void ChatComposer::refreshButtons() {
  const bool content = PromptContext::draftHasContent(draft(), attachedLink_);
  const bool running = s_.session.isRunning();
  const bool stopping = s_.session.isStopping();
  send_->setVisible(!running);
  send_->setEnabled(content);
  queue_->setVisible(running && content);
  queue_->setEnabled(true);
  stop_->setVisible(running);
  stop_->setEnabled(!stopping);
  stop_->setSymbol(stopping ? QStringLiteral("hourglass") : QStringLiteral("stop.fill"));
  stop_->setToolTip(stopping ? QStringLiteral("Stopping…") : QStringLiteral("Stop  esc"));
}

std::optional<PromptContext::Selection> ChatComposer::selectionContext() const {
  if (!s_.showsSelection) return std::nullopt;
  return PromptContext::selection(s_.store.state(), s_.ui);
}

void ChatComposer::refreshSelection() {
  const auto selection = selectionContext();
  const bool wasShown = selectionChip_->isVisible();
  if (wasShown && !selection) leave(selectionChip_, kSelection);
  selectionChip_->setVisible(selection.has_value());
  if (selection) {
    if (!wasShown && isVisible())
      fadeIn(selectionChip_, kSelection);
    else if (wasShown && selectionText_->text() != selection->label)
      fadeIn(selectionText_, kSelection);
    selectionIcon_->setSymbol(selection->icon);
    selectionText_->setText(selection->label);
  }
  field_->setPlaceholderText(selection ? QStringLiteral("What should change about it?")
                                       : QStringLiteral("Describe an edit…"));
  refreshLayout();
}

void ChatComposer::refreshLayout() {
  const bool chip = !selectionChip_->isHidden();
  if (auto* row = bar_->findChild<QHBoxLayout*>(QStringLiteral("qorFieldRow")))
    row->setContentsMargins(14, chip ? 8 : 12, 14, 10);
  if (!focusLook_) {
    // The first look is taken at once; later changes ease.
    focusLook_ = new AnimatedValue(inputFocused_ ? 1 : 0, this);
    emptyLook_ = new AnimatedValue(s_.session.layout().isEmpty() ? 1 : 0, this);
    connect(focusLook_, &AnimatedValue::changed, this, &ChatComposer::applyLook);
    connect(emptyLook_, &AnimatedValue::changed, this, &ChatComposer::applyLook);
  }
  focusLook_->to(inputFocused_ ? 1 : 0, MotionTiming::easeInOut(0.18));
  emptyLook_->to(s_.session.layout().isEmpty() ? 1 : 0, MotionTiming::easeInOut(0.35));
  applyLook();
}

double ChatComposer::focusLook() const { return focusLook_ ? focusLook_->value() : 0; }
double ChatComposer::emptyLook() const { return emptyLook_ ? emptyLook_->value() : 0; }

void ChatComposer::applyLook() {
  const double empty = emptyLook_->value();
  const auto at = [empty](double conversation, double emptyChat) {
    return int(std::lround(Motion::mix(conversation, emptyChat, empty)));
  };
  layout()->setContentsMargins(at(12, 14), 6, at(12, 14), at(14, 0));
  auto* shadow = static_cast<QGraphicsDropShadowEffect*>(bar_->graphicsEffect());
  shadow->setBlurRadius(Motion::mix(18, 30, empty));
  shadow->setOffset(0, Motion::mix(6, 12, empty));
  shadow->setColor(QColor(0, 0, 0, at(77, 140)));
  const QColor border =
      Motion::mix(QorColors::white(0.07), withAlpha(QorColors::accent, 0.3), focusLook_->value());
  const QString style = QStringLiteral(
                            "#qorInputBar { background: rgb(27,27,26); border: 1px solid "
                            "%1; border-radius: 15px; }")
                            .arg(QorColors::css(border));
  if (style != barStyle_) {
    barStyle_ = style;
    bar_->setStyleSheet(style);
  }
}

void ChatComposer::focusField() {
  field_->setFocus(Qt::OtherFocusReason);
  inputFocused_ = true;
  s_.ui.setIsTypingInChat(true);
  refreshLayout();
}

void ChatComposer::armFirstRunFocus() {
  if (!s_.session.layout().isEmpty() || s_.ui.isOnboardingActive() || field_->hasFocus()) return;
  // Only while still shown (Qt gives the keyboard to a hidden field too,
  // and the projects home's composer hides once the editor is entered), and
  // never taken from a field the person clicked in the meantime.
  QTimer::singleShot(350, this, [this] {
    if (!isVisible() || !s_.session.layout().isEmpty() || s_.ui.isOnboardingActive()) return;
    const QWidget* focused = QApplication::focusWidget();
    if (focused && focused != field_ &&
        (focused->inherits("QLineEdit") || focused->inherits("QPlainTextEdit") ||
         focused->inherits("QTextEdit")))
      return;
    focusField();
  });
}

void ChatComposer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (firstShown_) return;
  firstShown_ = true;
  armFirstRunFocus();
}

void ChatComposer::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void ChatComposer::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void ChatComposer::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (PromptContext::isAttachable(urls.first())) setAttachedReference(urls.first());
}
