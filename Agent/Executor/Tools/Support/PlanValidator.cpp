#include "Agent/Executor/Tools/Support/PlanValidator.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace PlanValidator {

namespace {

const QString kCounting = QStringLiteral(
    R"(\d{1,2}:\d{2}[.:]\d{2,3}|\d+\.\d+\s*s\b|\b\d{1,2}\.\d{2}\b|\b\d{1,2}:\d{2}\b)");
const QString kKillList = QStringLiteral(
    R"(\bkill\b|\breject|\bomit|\bdiscard|\bdrop(ped)?\b|\bcut list\b|\bnot used\b|\bleave out\b)");
const QString kSeconds =
    QStringLiteral(R"((\d{1,2}):(\d{2})(?:[.:](\d{2,3}))?|(\d+(?:\.\d+)?)\s*s\b)");
const QString kCitation = QStringLiteral(R"(\bref(?:erence)?\s*(?:shot\s*)?#?\s*(\d{1,3})\b)");

// Compiled per call; an invalid pattern finds nothing.
QRegularExpression pattern(const QString& source, bool caseInsensitive) {
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
  return QRegularExpression(source, options);
}

bool matches(const QRegularExpression& re, const QString& text) {
  return re.isValid() && re.match(text).hasMatch();
}

int countMatches(const QRegularExpression& re, const QString& text) {
  if (!re.isValid()) return 0;
  int n = 0;
  for (auto it = re.globalMatch(text); it.hasNext(); it.next()) ++n;
  return n;
}

bool isNewline(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isSpaceOrTab(QChar c) { return c.unicode() == 0x09 || c.category() == QChar::Separator_Space; }

QString trimSpacesAndTabs(const QString& line) {
  qsizetype b = 0, e = line.size();
  while (b < e && isSpaceOrTab(line[b])) ++b;
  while (e > b && isSpaceOrTab(line[e - 1])) --e;
  return line.mid(b, e - b);
}

QString twoDecimals(double v) { return QString::asprintf("%.2f", v); }

}  // namespace

const QList<Decision>& requiredDecisions() {
  static const QList<Decision> table = {
      {QStringLiteral("story/payoff"), QStringLiteral("payoff|climax|story")},
      {QStringLiteral("cuts"), QStringLiteral(R"(\bcut\b)")},
      {QStringLiteral("rhythm"), QStringLiteral("rhythm|pacing|hold")},
      {QStringLiteral("sound"), QStringLiteral(R"(\bsound\b|\baudio\b|ambien)")},
      {QStringLiteral("music"), QStringLiteral("music|score")},
      {QStringLiteral("color"), QStringLiteral("color|colour|grade|grading")},
      {QStringLiteral("captions"), QStringLiteral("caption|subtitle|title")},
      {QStringLiteral("ending"), QStringLiteral("ending|final|last shot|close")},
  };
  return table;
}

QStringList lines(const QString& text) {
  QStringList out;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!isNewline(text[i])) continue;
    out.append(text.mid(start, i - start));
    start = i + 1;
  }
  out.append(text.mid(start));
  return out;
}

Verdict validate(const QString& plan, const QSet<QString>& toolNames,
                 const std::optional<ReferenceContract>& reference) {
  Verdict v;
  const QStringList all = lines(plan);
  if (reference) v.violations += referenceViolations(all, *reference);

  bool sentinel = false;
  for (const QString& line : all) {
    const QString trimmed = trimSpacesAndTabs(line);
    if (!trimmed.isEmpty()) ++v.lineCount;
    if (trimmed == u"PLAN_COMPLETE") sentinel = true;
  }
  if (!sentinel)
    v.violations.append(
        QStringLiteral("Missing the sentinel line `PLAN_COMPLETE` on its own line at the end."));
  if (v.lineCount < 60)
    v.violations.append(QStringLiteral("Too thin: %1 lines, need at least 60. A real plan decides "
                                       "every section, shot by shot.")
                            .arg(v.lineCount));
  for (const Decision& d : requiredDecisions())
    if (!matches(pattern(d.pattern, true), plan))
      v.violations.append(
          QStringLiteral("No decision on %1 (expected words like /%2/).").arg(d.label, d.pattern));

  v.timecodeCount = countMatches(pattern(kCounting, true), plan);
  if (v.timecodeCount < 10)
    v.violations.append(QStringLiteral("Only %1 timecodes; need at least 10. Name the moments "
                                       "(mm:ss.ff or seconds), not just the ideas.")
                            .arg(v.timecodeCount));

  if (!matches(pattern(kKillList, true), plan))
    v.warnings.append(QStringLiteral(
        "No kill list: say what is OUT (reject/omit/discard) as well as what is in."));
  const QSet<QString> leaked = leakedToolNames(plan, toolNames);
  if (!leaked.isEmpty()) {
    QStringList names(leaked.begin(), leaked.end());
    std::sort(names.begin(), names.end());  // UTF-16 order; the names are ASCII
    v.warnings.append(QStringLiteral("Tool names leaked into the plan (%1). A plan describes the "
                                     "edit, not the machinery.")
                          .arg(names.join(QStringLiteral(", "))));
  }
  v.ok = v.violations.isEmpty();
  return v;
}

QList<double> timecodeSeconds(const QString& text) {
  QList<double> out;
  const QRegularExpression re = pattern(kSeconds, false);
  if (!re.isValid()) return out;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    bool okMinutes = false, okSeconds = false;
    const double minutes = m.captured(1).toDouble(&okMinutes);
    const double seconds = m.captured(2).toDouble(&okSeconds);
    if (m.hasCaptured(1) && m.hasCaptured(2) && okMinutes && okSeconds) {
      double value = minutes * 60 + seconds;
      if (m.hasCaptured(3)) {
        bool okFraction = false;
        const double fraction = m.captured(3).toDouble(&okFraction);
        if (okFraction) value += fraction / std::pow(10.0, double(m.captured(3).size()));
      }
      out.append(value);
    } else if (m.hasCaptured(4)) {
      bool ok = false;
      const double value = m.captured(4).toDouble(&ok);
      if (ok) out.append(value);
    }
  }
  return out;
}

QStringList referenceViolations(const QStringList& lines, const ReferenceContract& contract) {
  QStringList out;
  if (contract.shotCount < 2) return out;
  const QRegularExpression citation = pattern(kCitation, true);
  int citing = 0;
  for (const QString& line : lines)
    if (matches(citation, line)) ++citing;
  const int low = int(std::floor(contract.shotCount * 0.8));
  const int high = int(std::ceil(contract.shotCount * 1.2));
  if (citing == 0)
    out.append(QStringLiteral("An active reference has %1 shots, and no beat cites one. Tag each "
                              "beat line with the reference shot it answers to, e.g. `ref 3`.")
                   .arg(contract.shotCount));
  else if (citing < low || citing > high)
    out.append(QStringLiteral("%1 beats cite a reference shot; the reference has %2 shots, so aim "
                              "for %3-%4 (±20%). Merge or split beats rather than padding.")
                   .arg(citing)
                   .arg(contract.shotCount)
                   .arg(low)
                   .arg(high));

  if (!contract.hookSeconds || *contract.hookSeconds <= 0) return out;
  const double hook = *contract.hookSeconds;
  for (const QString& line : lines) {
    if (!line.toLower().contains(QLatin1String("hook"))) continue;
    const QList<double> times = timecodeSeconds(line);
    if (times.size() < 2) continue;
    const double span = std::abs(times[1] - times[0]);
    if (std::abs(span - hook) > 0.5)
      out.append(QStringLiteral("The hook beat runs %1s; the reference's hook (its first sentence) "
                                "runs %2s. Land it within ±0.5s.")
                     .arg(twoDecimals(span), twoDecimals(hook)));
    return out;
  }
  out.append(QStringLiteral("Name the hook beat with its span on one line (e.g. `Hook "
                            "0:00.00-0:02.40`) so its length can be checked against the "
                            "reference's %1s hook.")
                 .arg(twoDecimals(hook)));
  return out;
}

QSet<QString> leakedToolNames(const QString& text, const QSet<QString>& toolNames) {
  const QString lower = text.toLower();
  QSet<QString> found;
  for (const QString& name : toolNames)
    if (name.contains(QLatin1Char('_')) && lower.contains(name.toLower())) found.insert(name);
  for (const char* word : {"ffmpeg", "remotion"})
    if (lower.contains(QLatin1String(word))) found.insert(QString::fromLatin1(word));
  return found;
}

}  // namespace PlanValidator
