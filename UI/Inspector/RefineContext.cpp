#include "UI/Inspector/RefineContext.h"

#include <QTextBoundaryFinder>

namespace RefineContext {

namespace {

bool breaksLine(QChar c) {
  switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

}  // namespace

QString clipName(const QString& name) {
  QString safe;
  safe.reserve(name.size());
  for (int i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    if (c == u'\r' && i + 1 < name.size() && name.at(i + 1) == u'\n') continue;  // one space
    if (breaksLine(c)) {
      safe.append(u' ');
    } else if (c.unicode() == 0x201C || c.unicode() == 0x201D) {
      safe.append(u'"');
    } else {
      safe.append(c);
    }
  }
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, safe);
  int count = 0;
  while (graphemes.toNextBoundary() != -1) {
    if (++count == kNameLimit) {
      const qsizetype end = graphemes.position();
      if (end < safe.size()) safe.truncate(end);
      break;
    }
  }
  return safe;
}

QString clipID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace RefineContext
