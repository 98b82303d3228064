#include "UI/Inspector/TextRefineCard.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Inspector/RefineContext.h"
#include "UI/Inspector/TextClipInspector.h"

#include <QKeyEvent>
#include <QStringList>
#include <QTextBlock>

#include <algorithm>

namespace {

constexpr int kInset = 9;

}  // namespace

TextRefineField::TextRefineField(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(QorFont::qorCaption());
  setPlaceholderText(QStringLiteral("Describe the change…"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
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
  connect(this, &QPlainTextEdit::textChanged, this, &TextRefineField::fitLines);
  fitLines();
}

QSize TextRefineField::sizeHint() const {
  const int line = fontMetrics().lineSpacing();
  int lines = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  lines = std::clamp(lines, 2, 5);
  return {200, lines * line + 2 * kInset + 2};
}

void TextRefineField::fitLines() { setFixedHeight(sizeHint().height()); }

void TextRefineField::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & Qt::ShiftModifier)) {
    emit submitted();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

TextRefineCard::TextRefineCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("refine with qor"), parent), field_(new TextRefineField) {
  addRow(field_);
  connect(field_, &TextRefineField::submitted, this, [this] { inspector_.sendRefinement(); });
}

namespace TextRefine {

Request request(const QSet<QUuid>& targetIDs, const QString& name, const QUuid& id) {
  if (targetIDs.size() >= 2) {
    QStringList ids;
    for (const QUuid& target : targetIDs) ids.append(RefineContext::clipID(target));
    const QString count = QString::number(targetIDs.size());
    return {QStringLiteral("The user selected ") + count +
                QStringLiteral(" text clips and is refining them together (ids: ") +
                ids.join(QStringLiteral(", ")) +
                QStringLiteral(
                    "). Apply the change to all of them in one update_text call using textIds."),
            count + QStringLiteral(" text clips")};
  }
  const QString safe = RefineContext::clipName(name);
  return {QStringLiteral("The user is refining the text clip \u201C") + safe +
              QStringLiteral("\u201D (id ") + RefineContext::clipID(id) +
              QStringLiteral("). Use update_text."),
          safe};
}

}  // namespace TextRefine
