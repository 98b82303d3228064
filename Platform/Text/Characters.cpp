#include "Platform/Text/Characters.h"

#include <QTextBoundaryFinder>

namespace Characters {

namespace {

// Plain ASCII without control characters: one character per code unit.
bool simple(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x7F || c.unicode() < 0x20) return false;
  return true;
}

}  // namespace

qsizetype count(const QString& text) {
  if (simple(text)) return text.size();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype n = 0;
  while (finder.toNextBoundary() > 0) ++n;
  return n;
}

QString first(const QString& text, qsizetype n) {
  if (n <= 0) return {};
  if (simple(text)) return text.left(n);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) return text;
    end = next;
  }
  return text.first(end);
}

}  // namespace Characters
