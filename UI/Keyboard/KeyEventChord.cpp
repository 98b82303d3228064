#include "UI/Keyboard/KeyEventChord.h"

#include <QKeyEvent>

namespace KeyEventChord {

std::optional<quint16> code(int qtKey, bool keypad) {
  if (keypad) {
    switch (qtKey) {
      case Qt::Key_Equal:
      case Qt::Key_Plus:
        return Key::keypadEqual;
      case Qt::Key_Minus:
        return Key::keypadMinus;
      default:
        break;
    }
  }
  switch (qtKey) {
    case Qt::Key_A:
      return Key::a;
    case Qt::Key_S:
      return Key::s;
    case Qt::Key_F:
      return Key::f;
    case Qt::Key_Z:
      return Key::z;
    case Qt::Key_X:
      return Key::x;
    case Qt::Key_C:
      return Key::c;
    case Qt::Key_V:
      return Key::v;
    case Qt::Key_B:
      return Key::b;
    case Qt::Key_Q:
      return Key::q;
    case Qt::Key_W:
      return Key::w;
    case Qt::Key_E:
      return Key::e;
    case Qt::Key_T:
      return Key::t;
    case Qt::Key_O:
      return Key::o;
    case Qt::Key_I:
      return Key::i;
    case Qt::Key_P:
      return Key::p;
    case Qt::Key_L:
      return Key::l;
    case Qt::Key_J:
      return Key::j;
    case Qt::Key_K:
      return Key::k;
    case Qt::Key_N:
      return Key::n;
    case Qt::Key_M:
      return Key::m;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return Key::equal;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return Key::minus;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return Key::bracketRight;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return Key::bracketLeft;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return Key::quote;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return Key::semicolon;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return Key::backslash;
    case Qt::Key_Space:
      return Key::space;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:  // a PC keyboard's delete key: the same commands
      return Key::backspace;
    case Qt::Key_Escape:
      return Key::escape;
    case Qt::Key_Home:
      return Key::home;
    case Qt::Key_End:
      return Key::end;
    case Qt::Key_Left:
      return Key::left;
    case Qt::Key_Right:
      return Key::right;
    case Qt::Key_Down:
      return Key::down;
    case Qt::Key_Up:
      return Key::up;
    default:
      return std::nullopt;
  }
}

quint8 mods(Qt::KeyboardModifiers modifiers) {
  quint8 bits = 0;
  if (modifiers & Qt::ControlModifier) bits |= KeyChord::ctrl;
  if (modifiers & Qt::ShiftModifier) bits |= KeyChord::shift;
  if (modifiers & Qt::AltModifier) bits |= KeyChord::alt;
  if (modifiers & Qt::MetaModifier) bits |= KeyChord::meta;
  return bits;
}

std::optional<KeyChord> of(const QKeyEvent& event) {
  const std::optional<quint16> c =
      code(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
  if (!c) return std::nullopt;
  return KeyChord{*c, mods(event.modifiers())};
}

}  // namespace KeyEventChord
