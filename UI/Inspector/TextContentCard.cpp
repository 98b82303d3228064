#include "UI/Inspector/TextContentCard.h"

#include "UI/Inspector/TextClipInspector.h"

#include <QKeyEvent>

void TextDraftField::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    emit submitted();
    return;
  }
  // The kit field's own Return handling is the one replaced above.
  QPlainTextEdit::keyPressEvent(event);  // NOLINT(bugprone-parent-virtual-call)
}

void TextDraftField::focusOutEvent(QFocusEvent* event) {
  // Leaving the field keeps the draft and commits nothing.
  QPlainTextEdit::focusOutEvent(event);  // NOLINT(bugprone-parent-virtual-call)
}

namespace {

QString seed(const TextClipInspector& inspector) {
  const MotionLayer* l = inspector.layer();
  return l && l->text ? *l->text : QString();
}

}  // namespace

TextContentCard::TextContentCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("text"), parent),
      field_(new TextDraftField(seed(inspector))) {
  addRow(field_);
  connect(field_, &TextDraftField::submitted, this, [this] { inspector_.commitText(); });
}
