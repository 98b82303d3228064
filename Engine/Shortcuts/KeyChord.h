#pragma once
// One keyboard shortcut: the position of a key and the modifiers held.
//
// `code` is a position code, not the character typed: the same numbering the
// binding tables use (0 is the key labelled A on a US keyboard, 49 the space
// bar, 123 to 126 the arrow keys, 69 and 78 the keypad's "=" and "-"). The
// keyboard monitor turns a key event into this code.
//
// Modifier bits: `ctrl` is the primary shortcut modifier (Ctrl on Linux),
// `alt` the Alt key, `meta` the Super key. Labels read "Ctrl+Alt+Shift+K"
// in that modifier order, the words the rest of the application's menus use.

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

struct KeyChord {
  enum Mod : quint8 { ctrl = 1, shift = 2, alt = 4, meta = 8 };

  quint16 code = 0;
  quint8 mods = 0;  // a union of Mod bits; no other bit is ever set

  bool has(Mod mod) const { return (mods & mod) != 0; }
  bool operator==(const KeyChord&) const = default;
};

inline size_t qHash(const KeyChord& chord, size_t seed = 0) {
  return ::qHash((quint32(chord.code) << 8) | chord.mods, seed);
}

namespace Key {

// Position codes of the keys the tables name.
enum Code : quint16 {
  a = 0,
  s = 1,
  f = 3,
  z = 6,
  x = 7,
  c = 8,
  v = 9,
  b = 11,
  q = 12,
  w = 13,
  e = 14,
  t = 17,
  equal = 24,
  minus = 27,
  bracketRight = 30,
  o = 31,
  bracketLeft = 33,
  i = 34,
  p = 35,
  l = 37,
  j = 38,
  quote = 39,
  k = 40,
  semicolon = 41,
  backslash = 42,
  n = 45,
  m = 46,
  space = 49,
  backspace = 51,
  escape = 53,
  keypadEqual = 69,
  keypadMinus = 78,
  home = 115,
  end = 119,
  left = 123,
  right = 124,
  down = 125,
  up = 126,
};

// The display name of a key ("A", "space", "⌫", "←"); "?" for a code the
// table does not hold. Never empty.
QString name(quint16 code);

}  // namespace Key

// The chord as the user reads it: "Ctrl+", "Alt+", "Shift+", "Meta+" for the
// modifiers held, then the key name ("Alt+Shift+I", "Ctrl+=", "space").
QString chordLabel(const KeyChord& chord);
