#pragma once
// The texts a chat bubble derives from its entry: the step trail's header,
// the compressed step list and the assistant reply's inline Markdown.
// Pure functions, any thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QTextDocument;

namespace BubbleText {

// One label: the label; otherwise with a worked time and two or more steps
// "Worked for 2m 5s · 7 steps", else "N edits". `failures` (beside the
// labels, as AgentChatEntry::chipFailures) keeps the steps that did not do
// their work out of the count and names them after it ("1 edit · 2 failed");
// a lone label that failed carries its mark ("Cutting at 3.0s — refused").
QString trailHeader(const QStringList& toolChips, const std::optional<double>& workedSeconds,
                    const QStringList& failures = {});

// One line of the opened step list; `failure` is empty for a step that did
// its work.
struct StepLine {
  QString text;
  QString failure;
  bool operator==(const StepLine&) const = default;
};

// Runs of equal consecutive labels as "label ×n" (a lone label as itself).
// Steps with another outcome start another run; a run that did not do its
// work ends with its mark ("label ×2 — failed").
QList<StepLine> stepLines(const QStringList& toolChips, const QStringList& failures = {});
QStringList compressedChips(const QStringList& toolChips, const QStringList& failures = {});

// Fills `document` with `text` where only inline Markdown is read (emphasis,
// strong, code spans, links): headings, list markers and quotes stay
// literal, spaces and line breaks stay as written.
void setInlineMarkdown(QTextDocument& document, const QString& text);

// The Markdown source that setInlineMarkdown hands to Qt's parser.
QString inlineOnlySource(const QString& text);

}  // namespace BubbleText
