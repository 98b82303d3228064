#include "UI/Chat/BubbleText.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>
#include <limits>

namespace BubbleText {

namespace {

const QString kDash = QStringLiteral(" \u2014 ");
const QString kDot = QStringLiteral(" \u00b7 ");

QString failureAt(const QStringList& failures, qsizetype i) { return failures.value(i); }

// " · 2 failed · 1 refused": each kind of step that did not do its work,
// in the order they first appear.
QString failureCounts(const QStringList& failures) {
  QStringList kinds;
  QList<int> counts;
  for (const QString& f : failures) {
    if (f.isEmpty()) continue;
    const qsizetype at = kinds.indexOf(f);
    if (at < 0) {
      kinds.append(f);
      counts.append(1);
    } else {
      ++counts[at];
    }
  }
  QString out;
  for (qsizetype k = 0; k < kinds.size(); ++k)
    out += kDot + QString::number(counts[k]) + QLatin1Char(' ') + kinds[k];
  return out;
}

}  // namespace

QString trailHeader(const QStringList& toolChips, const std::optional<double>& workedSeconds,
                    const QStringList& failures) {
  const qsizetype n = toolChips.size();
  qsizetype done = n;
  for (qsizetype i = 0; i < n; ++i)
    if (!failureAt(failures, i).isEmpty()) --done;
  const bool allDone = done == n;
  if (n == 1) {
    const QString failure = failureAt(failures, 0);
    return failure.isEmpty() ? toolChips.first() : toolChips.first() + kDash + failure;
  }
  const QString others = allDone ? QString() : failureCounts(failures.mid(0, n));
  if (!workedSeconds || n < 2) {
    // Only steps that did their work count as edits.
    if (allDone) return QString::number(n) + QStringLiteral(" edits");
    return QString::number(done) +
           (done == 1 ? QStringLiteral(" edit") : QStringLiteral(" edits")) + others;
  }
  // A time that is not a finite count of seconds reads as the least, 1s.
  const double w = *workedSeconds;
  const qint64 s = std::isfinite(w) && w > 0 && w < 9.0e18 ? qint64(std::trunc(w)) : 0;
  const QString duration = s < 60 ? QString::number(std::max<qint64>(s, 1)) + QLatin1Char('s')
                                  : QString::number(s / 60) + QStringLiteral("m ") +
                                        QString::number(s % 60) + QLatin1Char('s');
  const QString steps = allDone || done != 1 ? QStringLiteral(" steps") : QStringLiteral(" step");
  return QStringLiteral("Worked for ") + duration + kDot + QString::number(done) + steps + others;
}

QList<StepLine> stepLines(const QStringList& toolChips, const QStringList& failures) {
  QList<StepLine> out;
  qsizetype i = 0;
  while (i < toolChips.size()) {
    const QString failure = failureAt(failures, i);
    qsizetype j = i + 1;
    while (j < toolChips.size() && toolChips[j] == toolChips[i] &&
           failureAt(failures, j) == failure)
      ++j;
    const qsizetype run = j - i;
    QString text =
        run == 1 ? toolChips[i] : toolChips[i] + QStringLiteral(" \u00d7") + QString::number(run);
    if (!failure.isEmpty()) text += kDash + failure;
    out.append({text, failure});
    i = j;
  }
  return out;
}

QStringList compressedChips(const QStringList& toolChips, const QStringList& failures) {
  QStringList out;
  for (const StepLine& line : stepLines(toolChips, failures)) out.append(line.text);
  return out;
}

QString inlineOnlySource(const QString& text) {
  // Block syntax is neutralised line by line: a backslash before a leading
  // heading, list, quote, fence or rule marker, and leading blanks kept as
  // no-break spaces (four would start a code block). Every line break is a
  // hard break ("\" at the end of the line), blank lines included.
  static const QRegularExpression blockMarker(
      QStringLiteral("^(#|>|[-+*](?=\\s|$)|\\d+[.)](?=\\s|$)|```|~~~|=+\\s*$|_{3,}|\\|)"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList out;
  out.reserve(lines.size());
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    qsizetype lead = 0;
    while (lead < line.size() && (line[lead] == QLatin1Char(' ') || line[lead] == '\t')) ++lead;
    QString body = line.mid(lead);
    const QRegularExpressionMatch m = blockMarker.match(body);
    if (m.hasMatch()) {
      // Escape the first character of the marker (a digit run escapes its dot).
      const qsizetype at = body[0].isDigit() ? m.capturedLength(0) - 1 : 0;
      body.insert(at, QLatin1Char('\\'));
    }
    QString blanks;
    for (qsizetype k = 0; k < lead; ++k)
      blanks +=
          line[k] == '\t' ? QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;") : QStringLiteral("&nbsp;");
    out.append(blanks + body);
  }
  // An empty line would end the paragraph; a no-break space keeps it a line.
  for (QString& l : out)
    if (l.isEmpty()) l = QStringLiteral("&nbsp;");
  return out.join(QStringLiteral("\\\n"));
}

void setInlineMarkdown(QTextDocument& document, const QString& text) {
  document.setMarkdown(inlineOnlySource(text), QTextDocument::MarkdownDialectGitHub);
  // A source the parser could not take whole falls back to the plain text.
  const QString shown = document.toPlainText();
  if (shown.isEmpty() && !text.trimmed().isEmpty()) document.setPlainText(text);
}

}  // namespace BubbleText
