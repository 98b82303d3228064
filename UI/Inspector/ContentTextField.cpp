#include "UI/Inspector/ContentTextField.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>

ContentTextField::ContentTextField(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent), text_(text) {
  setFont(QorFont::qorCaption());
  setPlaceholderText(QStringLiteral("Text…"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTabChangesFocus(true);
  document()->setDocumentMargin(8);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, QorColors::fg);
  pal.setColor(QPalette::PlaceholderText, QorColors::fg30);
  pal.setColor(QPalette::Highlight, QorColors::accent);
  setPalette(pal);
  setStyleSheet(QStringLiteral(
      "QPlainTextEdit { border-radius: 8px; background: rgba(255, 255, 255, 13); }"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setPlainText(text_);
  connect(this, &QPlainTextEdit::textChanged, this, &ContentTextField::fitLines);
  fitLines();
}

void ContentTextField::setText(const QString& text) {
  text_ = text;
  if (!hasFocus()) setPlainText(text);
}

QSize ContentTextField::sizeHint() const {
  const int line = fontMetrics().lineSpacing();
  int lines = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  lines = std::clamp(lines, 1, 4);
  return {200, lines * line + 16 + 2};
}

void ContentTextField::fitLines() { setFixedHeight(sizeHint().height()); }

void ContentTextField::commit() {
  const QString t = toPlainText().trimmed();
  if (t != text_) emit committed(t);
}

void ContentTextField::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    commit();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ContentTextField::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  commit();
}
