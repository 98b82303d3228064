#include "UI/Inspector/RefineField.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>

namespace {

constexpr int kInset = 9;

}  // namespace

RefineField::RefineField(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(QorFont::qorCaption());
  setPlaceholderText(QStringLiteral("Describe the change\u2026"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  document()->setDocumentMargin(kInset);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, QorColors::fg);
  pal.setColor(QPalette::PlaceholderText, QorColors::fg30);
  pal.setColor(QPalette::Highlight, QorColors::accent);
  setPalette(pal);
  setStyleSheet(QStringLiteral(
      "QPlainTextEdit { border-radius: 8px; background: rgba(255, 255, 255, 13); }"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QPlainTextEdit::textChanged, this, &RefineField::fitLines);
  fitLines();
}

QSize RefineField::sizeHint() const {
  int lines = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  lines = std::clamp(lines, 2, 5);
  return {200, lines * fontMetrics().lineSpacing() + 2 * kInset + 2};
}

void RefineField::fitLines() { setFixedHeight(sizeHint().height()); }

void RefineField::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fitLines();
}

void RefineField::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    emit submitted();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}
