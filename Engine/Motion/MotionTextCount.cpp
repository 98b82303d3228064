#include "Engine/Motion/MotionTextCount.h"

#include <QTextBoundaryFinder>

namespace MotionTextCount {

namespace {

bool isAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// Calls `visit(first code unit index, length)` for every grapheme cluster.
template <class Visit>
void forEachCharacter(const QString& text, Visit visit) {
  if (isAscii(text)) {  // the common case: one code unit per character, but CR LF is one
    for (qsizetype i = 0; i < text.size(); ++i) {
      const bool crlf = text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
                        text.at(i + 1) == QLatin1Char('\n');
      visit(i, qsizetype(crlf ? 2 : 1));
      if (crlf) ++i;
    }
    return;
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
    if (next > start) visit(start, next - start);
    start = next;
  }
}

bool startsWithSpace(const QString& text, qsizetype at) {
  const QChar c = text.at(at);
  if (c.isHighSurrogate() && at + 1 < text.size())
    return QChar::isSpace(QChar::surrogateToUcs4(c, text.at(at + 1)));
  return c.isSpace();
}

}  // namespace

int characters(const QString& text) {
  int n = 0;
  forEachCharacter(text, [&n](qsizetype, qsizetype) { ++n; });
  return n;
}

int visibleCharacters(const QString& text) {
  int n = 0;
  forEachCharacter(text, [&n, &text](qsizetype at, qsizetype) {
    if (!startsWithSpace(text, at)) ++n;
  });
  return n;
}

int words(const QString& text) {
  int n = 0;
  bool inWord = false;
  forEachCharacter(text, [&](qsizetype at, qsizetype) {
    const bool space = startsWithSpace(text, at);
    if (!space && !inWord) ++n;
    inWord = !space;
  });
  return n;
}

int lines(const QString& text) {
  int n = 0;
  bool inLine = false;
  for (const QChar c : text) {
    const bool breakHere = c == QLatin1Char('\n');
    if (!breakHere && !inLine) ++n;
    inLine = !breakHere;
  }
  return n;
}

}  // namespace MotionTextCount
