#include "UI/Chat/ChatOpening.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/NotificationHub.h"
#include "UI/Common/ChatGlyphs.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

const QStringList ChatStarters::kPrompts = {
    QStringLiteral("Cut the first 3 seconds"), QStringLiteral("Grade it warm and filmic"),
    QStringLiteral("Animate my logo over the intro"), QStringLiteral("Make it 9:16 and export")};

ChatOpening::ChatOpening(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 0, 18, 0);
  column->setSpacing(9);
  // The column can be laid as narrow as 248 pt, where the heading at the
  // display size no longer fits on one line: it wraps (at its font's size)
  // rather than being cut, and pushes what is below it down.
  title_ = new QLabel(QStringLiteral("What are we making?"), this);
  title_->setObjectName(QStringLiteral("qorOpeningTitle"));
  title_->setFont(QorFont::qorDisplay());
  title_->setWordWrap(true);
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::fg.name()));
  auto* line = new QLabel(QStringLiteral("Describe the edit. qor cuts, grades, animates, and "
                                         "exports. The timeline stays yours."),
                          this);
  line->setObjectName(QStringLiteral("qorOpeningLine"));
  line->setFont(QorFont::qorCaption());
  line->setWordWrap(true);
  line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.45);"));
  column->addWidget(title_);
  column->addWidget(line);
}

SuggestionChip::SuggestionChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

QSize SuggestionChip::sizeHint() const {
  const QFontMetrics fm(QorFont::qorCaption());
  return {12 + 8 + 7 + fm.horizontalAdvance(text()) + 12, fm.height() + 15};
}

void SuggestionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hovered_ ? QorColors::borderStrong : QorColors::borderFaint, 1));
  p.setBrush(hovered_ ? QBrush(QorColors::raised) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(shape, 9, 9);
  ChatGlyphs::paint(p, QStringLiteral("arrow.turn.down.right"),
                    QRectF(12, height() / 2.0 - 4, 8, 8),
                    hovered_ ? QorColors::accent : QorColors::fg30);
  p.setFont(QorFont::qorCaption());
  p.setPen(hovered_ ? QorColors::fg : QorColors::fg60);
  p.drawText(QRectF(27, 0, width() - 39, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void SuggestionChip::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void SuggestionChip::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

ChatStarters::ChatStarters(NotificationHub& hub, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 0, 14, 0);
  column->setSpacing(6);
  for (const QString& prompt : kPrompts) {
    auto* chip = new SuggestionChip(prompt, this);
    connect(chip, &QAbstractButton::clicked, this,
            [&hub, prompt] { hub.post(QStringLiteral("qor.composerSeed"), prompt); });
    column->addWidget(chip, 0, Qt::AlignLeft);
    chips_.append(chip);
  }
}
