#pragma once
// The keyboard maps the user can choose between: the house map and four maps
// following the habits of other editors. Stored by its raw value text.
//
// Each preset binds chords to commands through two constant lists: its own
// bindings, then the bindings every preset shares. `ordered` is the two in
// that order; `table` maps each chord to the command of its FIRST binding in
// `ordered`, so a preset's own binding beats a shared one. Both are built
// once, on first use, thread-safely, and never change.

#include "Engine/Shortcuts/EditorCommand.h"
#include "Engine/Shortcuts/KeyChord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

enum class ShortcutPreset { qor, premiere, finalCut, capcut, resolve };

// The five presets in declaration order (also their byte values 0 to 4).
const QList<ShortcutPreset>& allShortcutPresets();

// "qor", "premiere", "finalCut", "capcut", "resolve".
QString shortcutPresetRawValue(ShortcutPreset preset);
// The preset whose raw value is exactly `raw` (case-sensitive), else nullopt.
std::optional<ShortcutPreset> shortcutPresetFromRawValue(const QString& raw);

struct KeyBinding {
  KeyChord chord;
  EditorCommand command;
  bool operator==(const KeyBinding&) const = default;
};

// One line of the shortcuts help: the keys and what they do.
struct ShortcutHelpRow {
  QString keys;   // "J K L"
  QString label;  // "shuttle back / stop / forward"
  bool operator==(const ShortcutHelpRow&) const = default;
};

namespace ShortcutPresets {

// The preset's own list followed by the shared list, in list order.
const QList<KeyBinding>& ordered(ShortcutPreset preset);
// Chord to command, first binding of a chord wins.
const QHash<KeyChord, EditorCommand>& table(ShortcutPreset preset);
// The command a chord runs in the preset, if any.
std::optional<EditorCommand> command(ShortcutPreset preset, const KeyChord& chord);

// The label of the first binding in `ordered` of each command that is not
// the dictation chord, joined by one space; a command without such a
// binding adds nothing ("" for none at all).
QString keys(ShortcutPreset preset, const QList<EditorCommand>& commands);
// The help lines of the preset in their fixed order; lines whose commands
// have no chord in the preset are left out. The dictation line names
// Ctrl+K in every preset, and no other line names a chord the keyboard
// takes for dictation.
QList<ShortcutHelpRow> helpRows(ShortcutPreset preset);
// Whether the keyboard takes this chord for dictation (Ctrl+K without
// Shift, Alt and Meta ignored) before looking at any preset.
bool isDictationChord(const KeyChord& chord);
// One sentence describing the preset, for the settings sheet.
QString blurb(ShortcutPreset preset);

}  // namespace ShortcutPresets
