#pragma once
// The mechanical tests an edit plan must pass before a person may approve
// it. Violations keep the plan a draft; warnings are reported but do not
// block. Pure: reads nothing but its arguments, keeps no state.
//
// Patterns are matched with Unicode-aware classes (\d, \s, \b) over the whole
// text; lines are split at every newline character (U+000A..U+000D, U+0085,
// U+2028, U+2029), blank lines kept.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace PlanValidator {

// What a reference video in use asks of the plan.
struct ReferenceContract {
  int shotCount = 0;
  std::optional<double> hookSeconds;  // the reference's first spoken sentence
};

struct Verdict {
  bool ok = false;  // exactly when `violations` is empty
  QStringList violations;
  QStringList warnings;
  int lineCount = 0;      // non-blank lines
  int timecodeCount = 0;  // matches of the counting pattern
};

struct Decision {
  QString label;
  QString pattern;
};
// The eight decisions a plan must take, in the order they are tested.
const QList<Decision>& requiredDecisions();

Verdict validate(const QString& plan, const QSet<QString>& toolNames,
                 const std::optional<ReferenceContract>& reference);

// Seconds of every timecode ("1:05", "0:02.40", "3.5s"), in order.
QList<double> timecodeSeconds(const QString& text);

QStringList referenceViolations(const QStringList& lines, const ReferenceContract& contract);

// Catalogue names with an underscore found in the text, plus "ffmpeg" and
// "remotion"; case-insensitive substring search.
QSet<QString> leakedToolNames(const QString& text, const QSet<QString>& toolNames);

// The plan's lines, blank ones included.
QStringList lines(const QString& text);

}  // namespace PlanValidator
