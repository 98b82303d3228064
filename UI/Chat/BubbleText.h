#pragma once
// The texts a chat bubble derives from its entry: the step trail's header,
// the compressed step list and the assistant reply's inline Markdown.
// Pure functions, any thread.

#include <QString>
#include <QStringList>

#include <optional>

class QTextDocument;

namespace BubbleText {

// One label: the label; otherwise with a worked time and two or more steps
// "Worked for 2m 5s · 7 steps", else "N edits".
QString trailHeader(const QStringList& toolChips, const std::optional<double>& workedSeconds);

// Runs of equal consecutive labels as "label ×n" (a lone label as itself).
QStringList compressedChips(const QStringList& toolChips);

// Fills `document` with `text` where only inline Markdown is read (emphasis,
// strong, code spans, links): headings, list markers and quotes stay
// literal, spaces and line breaks stay as written.
void setInlineMarkdown(QTextDocument& document, const QString& text);

// The Markdown source that setInlineMarkdown hands to Qt's parser.
QString inlineOnlySource(const QString& text);

}  // namespace BubbleText
