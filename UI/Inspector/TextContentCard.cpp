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
  // Leaving the field ends the editing; the kit field's own commit is the
  // one replaced here.
  QPlainTextEdit::focusOutEvent(event);  // NOLINT(bugprone-parent-virtual-call)
  emit submitted();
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
  // Only typing: the field's seed is in place before this connection.
  connect(field_, &QPlainTextEdit::textChanged, this, [this] { inspector_.previewText(); });
}
