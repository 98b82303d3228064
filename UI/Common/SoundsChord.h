#pragma once
// The chord that opens the sound browser from the editor, and its label for
// the sounds button's tooltip and the shortcuts help. Ctrl+Shift+K cuts
// every layer in two presets and the keyboard monitor takes it first, and a
// Ctrl+K chord without Shift goes to dictation, so the browser has a chord
// that no shortcut preset and no menu binds.

#include <QKeySequence>
#include <QString>

namespace SoundsChord {

inline QKeySequence sequence() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M); }
inline QString label() { return QStringLiteral("Ctrl+Shift+M"); }
// The shortcuts help's line for it.
inline QString helpLabel() { return QStringLiteral("sound you've made"); }

}  // namespace SoundsChord
