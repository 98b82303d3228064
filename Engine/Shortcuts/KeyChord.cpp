#include "Engine/Shortcuts/KeyChord.h"

namespace Key {

QString name(quint16 code) {
  switch (code) {
    case a:
      return QStringLiteral("A");
    case s:
      return QStringLiteral("S");
    case f:
      return QStringLiteral("F");
    case z:
      return QStringLiteral("Z");
    case x:
      return QStringLiteral("X");
    case c:
      return QStringLiteral("C");
    case v:
      return QStringLiteral("V");
    case b:
      return QStringLiteral("B");
    case q:
      return QStringLiteral("Q");
    case w:
      return QStringLiteral("W");
    case e:
      return QStringLiteral("E");
    case t:
      return QStringLiteral("T");
    case equal:
      return QStringLiteral("=");
    case minus:
      return QStringLiteral("-");
    case bracketRight:
      return QStringLiteral("]");
    case o:
      return QStringLiteral("O");
    case bracketLeft:
      return QStringLiteral("[");
    case i:
      return QStringLiteral("I");
    case p:
      return QStringLiteral("P");
    case l:
      return QStringLiteral("L");
    case j:
      return QStringLiteral("J");
    case quote:
      return QStringLiteral("'");
    case k:
      return QStringLiteral("K");
    case semicolon:
      return QStringLiteral(";");
    case backslash:
      return QStringLiteral("\\");
    case n:
      return QStringLiteral("N");
    case m:
      return QStringLiteral("M");
    case space:
      return QStringLiteral("space");
    case backspace:
      return QStringLiteral("⌫");
    case escape:
      return QStringLiteral("esc");
    case keypadEqual:
      return QStringLiteral("=");
    case keypadMinus:
      return QStringLiteral("-");
    case home:
      return QStringLiteral("home");
    case end:
      return QStringLiteral("end");
    case left:
      return QStringLiteral("←");
    case right:
      return QStringLiteral("→");
    case down:
      return QStringLiteral("↓");
    case up:
      return QStringLiteral("↑");
  }
  return QStringLiteral("?");
}

}  // namespace Key

QString chordLabel(const KeyChord& chord) {
  QString label;
  if (chord.has(KeyChord::ctrl)) label += QStringLiteral("Ctrl+");
  if (chord.has(KeyChord::alt)) label += QStringLiteral("Alt+");
  if (chord.has(KeyChord::shift)) label += QStringLiteral("Shift+");
  if (chord.has(KeyChord::meta)) label += QStringLiteral("Meta+");
  return label + Key::name(chord.code);
}
