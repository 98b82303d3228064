#include "UI/Library/LibrarySearchField.h"

#include "Design/Motion.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Library/LibraryPanelState.h"
#include "UI/Common/LibraryGlyphs.h"
#include "UI/Library/LibraryPainting.h"
#include "UI/Library/LibraryTexts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace {

class ClearButton : public QAbstractButton {
 public:
  explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("libraryClearSearch"));
    setAccessibleName(QStringLiteral("Clear"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    LibraryGlyphs::paintNamed(p, QStringLiteral("xmark.circle.fill"), QRectF(2, 2, 12, 12),
                              QorColors::fg30);
  }
};

}  // namespace

LibrarySearchField::LibrarySearchField(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      clear_(new ClearButton(this)),
      hint_(new QLabel(LibraryTexts::kShortQueryHint, this)),
      spin_(new QTimer(this)),
      focus_(new AnimatedValue(0, this)) {
  setObjectName(QStringLiteral("librarySearchField"));
  connect(focus_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  setFixedHeight(36);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12 + 12 + 8, 0, 12, 0);  // the magnifier is painted
  row->setSpacing(8);
  edit_->setObjectName(QStringLiteral("librarySearchEdit"));
  edit_->setFrame(false);
  edit_->setFont(QorFont::qorBody());
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                           .arg(QorColors::css(QorColors::fg)));
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::PlaceholderText, QorColors::fg30);
  edit_->setPalette(palette);
  edit_->installEventFilter(this);
  row->addWidget(edit_, 1);
  hint_->setObjectName(QStringLiteral("libraryShortQueryHint"));
  hint_->setFont(QorFont::qorMicro());
  hint_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg30)));
  row->addWidget(hint_);
  row->addWidget(clear_);
  row->addSpacing(0);
  spin_->setInterval(50);
  connect(spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    follow();
    emit edited(text);
  });
  connect(edit_, &QLineEdit::returnPressed, this, &LibrarySearchField::submitted);
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    edit_->clear();
    follow();
    emit cleared();
  });
  follow();
}

void LibrarySearchField::setPrompt(const QString& prompt) { edit_->setPlaceholderText(prompt); }

void LibrarySearchField::setText(const QString& text) {
  if (edit_->text() != text) edit_->setText(text);
  follow();
}

void LibrarySearchField::setSearching(bool searching) {
  searching_ = searching;
  follow();
}

void LibrarySearchField::follow() {
  clear_->setVisible(!searching_ && !edit_->text().isEmpty());
  // Spaces and tabs at the ends do not count, as for the search itself.
  const qsizetype trimmed = LibraryPanelState::trimmedLength(edit_->text());
  hint_->setVisible(trimmed > 0 && trimmed < LibraryPanelState::kMinimumQuery);
  if (searching_)
    spin_->start();
  else
    spin_->stop();
  update();
}

bool LibrarySearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    focus_->to(event->type() == QEvent::FocusIn ? 1 : 0, MotionTiming::easeOut(0.12));
  return QWidget::eventFilter(watched, event);
}

double LibrarySearchField::focusShown() const { return focus_->value(); }

void LibrarySearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double focused = focusShown();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(focused > 0 ? QPen(QorColors::white(0.14 * focused), 1) : QPen(Qt::NoPen));
  p.setBrush(QorColors::white(Motion::mix(0.05, 0.08, focused)));
  p.drawRoundedRect(box, 10, 10);
  LibraryGlyphs::paintNamed(p, QStringLiteral("magnifyingglass"),
                            QRectF(12, (height() - 12) / 2.0, 12, 12),
                            Motion::mix(QorColors::fg45, QorColors::fg80, focused), 1.5);
  if (searching_)
    LibraryPainting::spinner(p, QRectF(width() - 12 - 14, (height() - 14) / 2.0, 14, 14));
}
