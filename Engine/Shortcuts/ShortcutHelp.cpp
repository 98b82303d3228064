// Texts of the presets: key labels for help, the help lines and the blurbs.

#include "Engine/Shortcuts/ShortcutPreset.h"

#include <QStringList>

namespace {

using C = EditorCommand;

struct HelpLine {
  QList<EditorCommand> commands;
  const char* label;
};

const QList<HelpLine>& helpLines() {
  static const QList<HelpLine> lines = {
      {{C::playPause}, "play / pause"},
      {{C::shuttleReverse, C::shuttleStop, C::shuttleForward}, "shuttle back / stop / forward"},
      {{C::selectTool}, "select tool"},
      {{C::razorTool}, "razor: click cuts (Shift = all layers)"},
      {{C::toggleSnap}, "snapping"},
      {{C::toggleMagnet}, "main-track magnet: V1 closes its own gaps"},
      {{C::toggleInspector}, "inspector"},
      {{C::muteOrMarker}, "mute clip · marker when nothing selected"},
      {{C::deleteLeaveGap}, "delete: leaves a gap"},
      {{C::rippleDelete}, "ripple delete: closes the gap"},
      {{C::splitAtPlayhead, C::splitAllTracks}, "cut at playhead / all layers"},
      {{C::markIn, C::markOut}, "sequence in / out"},
      {{C::clearIn, C::clearOut}, "clear in / out"},
      {{C::rippleTrimHead, C::rippleTrimTail}, "ripple trim head / tail to playhead"},
      {{C::selectAll}, "select all"},
      {{C::copy, C::paste}, "copy / paste at playhead"},
      {{C::cut}, "cut: copies and lifts, gap stays"},
      {{C::pasteInsert}, "insert paste: pushes downstream"},
      {{C::nudgeLeft, C::nudgeRight}, "nudge a frame (Shift = 5)"},
      {{C::extendEdit}, "extend the nearest edit to the playhead"},
      {{C::prevMarker, C::nextMarker}, "previous / next marker"},
      {{C::focusChat}, "talk to qor"},
      {{}, "dictate: tap to start and stop, or hold while you talk"},
      {{C::stepBack, C::stepForward}, "step a frame (Shift = 1s)"},
      {{C::prevEdit, C::nextEdit}, "previous / next edit"},
      {{C::zoomFit}, "zoom to fit"},
      {{C::zoomIn, C::zoomOut}, "zoom time (Shift = layers)"},
      {{C::toggleFullscreen}, "fullscreen preview"},
      {{C::escape}, "deselect / exit"},
  };
  return lines;
}

}  // namespace

namespace ShortcutPresets {

QString keys(ShortcutPreset preset, const QList<EditorCommand>& commands) {
  QStringList labels;
  const QList<KeyBinding>& bindings = ordered(preset);
  for (EditorCommand command : commands) {
    for (const KeyBinding& b : bindings) {
      if (b.command != command || isDictationChord(b.chord)) continue;
      labels << chordLabel(b.chord);
      break;
    }
  }
  return labels.join(QLatin1Char(' '));
}

QList<ShortcutHelpRow> helpRows(ShortcutPreset preset) {
  // The keyboard takes Ctrl+K (not with Shift) for dictation before any
  // preset table, so help names it for dictation and never for a table's
  // command, whose binding of it cannot run.
  const KeyChord dictation{Key::k, KeyChord::ctrl};
  QList<ShortcutHelpRow> rows;
  for (const HelpLine& line : helpLines()) {
    if (line.commands.isEmpty()) {
      rows.append({chordLabel(dictation), QString::fromUtf8(line.label)});
      continue;
    }
    QStringList labels;
    for (EditorCommand command : line.commands)
      for (const KeyBinding& b : ordered(preset)) {
        if (b.command != command || isDictationChord(b.chord)) continue;
        labels << chordLabel(b.chord);
        break;
      }
    if (!labels.isEmpty())
      rows.append({labels.join(QLatin1Char(' ')), QString::fromUtf8(line.label)});
  }
  return rows;
}

bool isDictationChord(const KeyChord& chord) {
  return chord.code == Key::k && chord.has(KeyChord::ctrl) && !chord.has(KeyChord::shift);
}

QString blurb(ShortcutPreset preset) {
  switch (preset) {
    case ShortcutPreset::qor:
      return QStringLiteral(
          "the house map. V C S tools, Q W ripple trims, I opens the inspector, Alt+I Alt+O mark "
          "in and out.");
    case ShortcutPreset::premiere:
      return QStringLiteral(
          "V C S tools, Q W ripple trims, I O mark in and out, Ctrl+Shift+K cuts every layer. "
          "Clips stay where you put them.");
    case ShortcutPreset::finalCut:
      return QStringLiteral(
          "A select, B blade, N snapping, Ctrl+B cuts, Shift+Z fits. V1 is magnetic: gaps close "
          "by themselves, trims ripple, ⌫ ripples.");
    case ShortcutPreset::capcut:
      return QStringLiteral(
          "A select, B blade, N snapping, Ctrl+B splits, Q W delete left/right, Shift+Z fits. P "
          "toggles the main-track magnet.");
    case ShortcutPreset::resolve:
      return QStringLiteral(
          "A select, B blade, N snapping, Shift+[ Shift+] trim to the playhead, Ctrl+\\ cuts, "
          "Shift+Z fits the timeline.");
  }
  return {};
}

}  // namespace ShortcutPresets
