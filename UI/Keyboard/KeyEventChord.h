#pragma once
// The chord of a Qt key event, in the position codes of the binding tables.
//
// Keys are recognised by the key they are (Qt::Key), with the shifted
// symbols of a US layout folded back onto their key ("+" is Shift and "=",
// "_" is Shift and "-", "{" "}" "|" ":" "\"" likewise), so a chord does not
// depend on whether Shift changed the character. The keypad's "+", "=" and
// "-" are their own keys (codes 69, 69 and 78). Ctrl, Shift, Alt and Meta map
// to the chord's modifier bits; the keypad and group-switch flags play no
// part.

#include "Engine/Shortcuts/KeyChord.h"

#include <optional>

class QKeyEvent;

namespace KeyEventChord {

// The position code of a key, or nullopt for a key no table can hold.
std::optional<quint16> code(int qtKey, bool keypad);
quint8 mods(Qt::KeyboardModifiers modifiers);
std::optional<KeyChord> of(const QKeyEvent& event);

}  // namespace KeyEventChord
