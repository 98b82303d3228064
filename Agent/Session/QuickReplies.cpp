#include "Agent/Session/QuickReplies.h"

#include "Platform/Text/Characters.h"

#include <QTextBoundaryFinder>

namespace QuickReplies {

namespace {

// Unicode separators, U+0009..U+000D and U+0085.
bool isSpaceOrNewline(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x85 || c.category() == QChar::Separator_Space ||
         c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

template <class Pred>
QString trimmed(const QString& s, Pred drop) {
  qsizetype b = 0, e = s.size();
  while (b < e && drop(s[b])) ++b;
  while (e > b && drop(s[e - 1])) --e;
  return s.mid(b, e - b);
}

QString trimSpace(const QString& s) { return trimmed(s, isSpaceOrNewline); }

qsizetype wordCount(const QString& s) {
  return s.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

QString capitalised(const QString& s) {
  if (s.isEmpty()) return s;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
  const qsizetype first = finder.toNextBoundary();
  return s.left(first).toUpper() + s.mid(first);
}

}  // namespace

const QStringList& yesNoLeads() {
  static const QStringList leads = {
      "want me to",     "want me",        "shall i",       "should i",     "do you want",
      "would you like", "ready to",       "ready for",     "ok to",        "okay to",
      "can i",          "may i",          "mind if",       "good to go",   "sound good",
      "sounds good",    "shall we",       "want to",       "want that",    "does that work",
      "is that ok",     "is that okay",   "is that right", "is that what", "go ahead",
      "proceed",        "start applying", "apply it",      "should we",    "shall",
      "should",         "happy with",     "like me to",    "work for you",
  };
  return leads;
}

std::optional<QString> closingQuestion(const QString& text) {
  QString s = text;
  s.remove(QStringLiteral("**"));
  s.replace(QLatin1Char('_'), QLatin1Char(' '));
  s = trimmed(s, [](QChar c) {
    return isSpaceOrNewline(c) || c == u'*' || c == u'"' || c == QChar(0x201D);
  });
  if (!s.endsWith(QLatin1Char('?'))) return std::nullopt;
  qsizetype start = 0;
  for (qsizetype i = s.size() - 2; i >= 0; --i) {
    const QChar c = s[i];
    if (c == u'.' || c == u'!' || c == u'?' || c == u'\n') {
      start = i + 1;
      break;
    }
  }
  const QString question = trimSpace(s.mid(start));
  const qsizetype length = Characters::count(question);
  if (length < 4 || length > 219) return std::nullopt;
  return question;
}

std::optional<std::pair<QString, QString>> eitherOr(const QString& question, const QString& lead) {
  QString rest = question.mid(lead.size());
  rest.chop(1);
  rest = trimSpace(rest);
  if (rest.startsWith(QStringLiteral("to "), Qt::CaseInsensitive)) rest.remove(0, 3);
  const qsizetype split = rest.lastIndexOf(QStringLiteral(" or "), -1, Qt::CaseInsensitive);
  if (split < 0) return std::nullopt;
  const auto clean = [](const QString& s) {
    return trimmed(s, [](QChar c) { return isSpaceOrNewline(c) || c.isPunct(); });
  };
  const QString first = clean(rest.left(split));
  const QString second = clean(rest.mid(split + 4));
  for (const QString& option : {first, second}) {
    const qsizetype words = wordCount(option);
    if (words < 1 || words > 7) return std::nullopt;
  }
  static const QStringList declining = {"not", "leave it", "skip it", "no", "hold off", "wait"};
  if (declining.contains(second.toLower())) return std::nullopt;
  return std::pair{capitalised(first), capitalised(second)};
}

QStringList options(const QString& text) {
  const std::optional<QString> question = closingQuestion(text);
  if (!question) return {};
  const QString lower = question->toLower();
  for (const QString& lead : yesNoLeads()) {
    if (!lower.startsWith(lead)) continue;
    if (const auto pair = eitherOr(*question, lead)) return {pair->first, pair->second};
    return {QStringLiteral("Yes, go ahead"), QStringLiteral("Not now")};
  }
  return {};
}

}  // namespace QuickReplies
