#include "UI/Chat/ChatQueuedPrompts.h"

#include "Agent/Session/AgentSession.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Chat/ChatButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The 6 × 6 ring before the card's label.
class Ring : public QWidget {
 public:
  explicit Ring(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QorColors::fg30, 1));
    p.drawEllipse(QRectF(0.5, 0.5, 5, 5));
  }
};

}  // namespace

QueuedPromptCard::QueuedPromptCard(AgentSession& session, QUuid id, const QString& prompt,
                                   bool isNext, QWidget* parent)
    : QWidget(parent), id_(id) {
  setObjectName(QStringLiteral("qorQueuedCard"));
  setAttribute(Qt::WA_StyledBackground);
  QColor fill = QorColors::raised;
  fill.setAlphaF(0.55);
  setStyleSheet(QStringLiteral("#qorQueuedCard { background: %1; border: 1px solid %2; "
                               "border-radius: 10px; }")
                    .arg(QorColors::css(fill), QorColors::css(QorColors::borderFaint)));
  setMaximumWidth(280);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 9, 12, 9);
  column->setSpacing(7);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(new Ring(this));
  QFont micro = QorFont::qorMicro();
  micro.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  label_ =
      new QLabel(isNext ? QStringLiteral("queued · runs next") : QStringLiteral("queued"), this);
  label_->setFont(micro);
  label_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg30)));
  header->addWidget(label_);
  header->addSpacing(12);
  header->addStretch();
  sendNow_ = new QPushButton(QStringLiteral("send now"), this);
  sendNow_->setFont(micro);
  sendNow_->setFlat(true);
  sendNow_->setCursor(Qt::PointingHandCursor);
  sendNow_->setToolTip(QStringLiteral("Stop the current run and send this"));
  header->addWidget(sendNow_);
  auto* cross = new ChatIconButton(QStringLiteral("xmark"), 7, QorColors::fg30, this);
  cross->setFixedSize(12, 12);
  cross->setToolTip(QStringLiteral("Discard"));
  discard_ = cross;
  header->addWidget(cross);
  column->addLayout(header);
  text_ = new QLabel(prompt, this);
  text_->setFont(QorFont::qorBody());
  text_->setWordWrap(true);
  text_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg80)));
  // At most two lines; the rest is cut off.
  text_->setMaximumHeight(2 * text_->fontMetrics().lineSpacing());
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(text_);
  connect(sendNow_, &QPushButton::clicked, this, [&session, id] { session.promoteQueued(id); });
  connect(cross, &QAbstractButton::clicked, this, [&session, id] { session.discardQueued(id); });
  restyle();
}

void QueuedPromptCard::restyle() {
  sendNow_->setStyleSheet(
      QStringLiteral(
          "QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
          .arg(QorColors::css(hovering_ ? QorColors::accentHi : QorColors::accent)));
}

void QueuedPromptCard::enterEvent(QEnterEvent*) {
  hovering_ = true;
  restyle();
}

void QueuedPromptCard::leaveEvent(QEvent*) {
  hovering_ = false;
  restyle();
}

ChatQueuedPrompts::ChatQueuedPrompts(AgentSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  stack_ = new QVBoxLayout(this);
  stack_->setSpacing(6);
  connect(&session_, &AgentSession::queuedChanged, this, &ChatQueuedPrompts::rebuild);
  rebuild();
}

QList<QueuedPromptCard*> ChatQueuedPrompts::cards() const {
  QList<QueuedPromptCard*> out;
  for (int i = 0; i < stack_->count(); ++i)
    if (auto* card = qobject_cast<QueuedPromptCard*>(stack_->itemAt(i)->widget())) out.append(card);
  return out;
}

void ChatQueuedPrompts::rebuild() {
  while (QLayoutItem* item = stack_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QList<QueuedPrompt>& queue = session_.queued();
  for (qsizetype i = 0; i < queue.size(); ++i)
    stack_->addWidget(new QueuedPromptCard(session_, queue[i].id, queue[i].prompt, i == 0, this), 0,
                      Qt::AlignRight);
  stack_->setContentsMargins(queue.isEmpty() ? QMargins() : QMargins(14, 2, 14, 0));
  setVisible(!queue.isEmpty());
}
