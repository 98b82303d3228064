// The binding lists of the five presets and the list they share.

#include "Engine/Shortcuts/ShortcutPreset.h"

namespace {

using C = EditorCommand;
constexpr quint8 kCtrl = KeyChord::ctrl;
constexpr quint8 kShift = KeyChord::shift;
constexpr quint8 kAlt = KeyChord::alt;

KeyBinding bind(quint16 code, quint8 mods, EditorCommand command) {
  return {KeyChord{code, mods}, command};
}

QList<KeyBinding> qorBindings() {
  return {
      bind(Key::v, 0, C::selectTool),
      bind(Key::c, 0, C::razorTool),
      bind(Key::t, 0, C::addText),
      bind(Key::s, 0, C::toggleSnap),
      bind(Key::i, 0, C::toggleInspector),
      bind(Key::i, kAlt, C::markIn),
      bind(Key::o, kAlt, C::markOut),
      bind(Key::i, kAlt | kShift, C::clearIn),
      bind(Key::o, kAlt | kShift, C::clearOut),
      bind(Key::backspace, 0, C::deleteLeaveGap),
      bind(Key::backspace, kShift, C::rippleDelete),
      bind(Key::q, 0, C::rippleTrimHead),
      bind(Key::w, 0, C::rippleTrimTail),
      // Ctrl+K cuts only where the keyboard does not take it for
      // dictation; Ctrl+B cuts everywhere.
      bind(Key::k, kCtrl, C::splitAtPlayhead),
      bind(Key::b, kCtrl, C::splitAtPlayhead),
      bind(Key::k, kCtrl | kShift, C::splitAllTracks),
  };
}

QList<KeyBinding> premiereBindings() {
  return {
      bind(Key::v, 0, C::selectTool),
      bind(Key::c, 0, C::razorTool),
      bind(Key::t, 0, C::addText),
      bind(Key::s, 0, C::toggleSnap),
      bind(Key::i, kCtrl, C::toggleInspector),
      bind(Key::i, 0, C::markIn),
      bind(Key::o, 0, C::markOut),
      bind(Key::i, kAlt, C::clearIn),
      bind(Key::o, kAlt, C::clearOut),
      bind(Key::x, kAlt, C::clearInOut),
      bind(Key::backspace, 0, C::deleteLeaveGap),
      bind(Key::backspace, kShift, C::rippleDelete),
      bind(Key::q, 0, C::rippleTrimHead),
      bind(Key::w, 0, C::rippleTrimTail),
      // Ctrl+K cuts only where the keyboard does not take it for
      // dictation; Ctrl+B cuts everywhere.
      bind(Key::k, kCtrl, C::splitAtPlayhead),
      bind(Key::b, kCtrl, C::splitAtPlayhead),
      bind(Key::k, kCtrl | kShift, C::splitAllTracks),
  };
}

QList<KeyBinding> finalCutBindings() {
  return {
      bind(Key::a, 0, C::selectTool),
      bind(Key::b, 0, C::razorTool),
      bind(Key::t, 0, C::addText),
      bind(Key::n, 0, C::toggleSnap),
      bind(Key::i, kCtrl, C::toggleInspector),
      bind(Key::i, 0, C::markIn),
      bind(Key::o, 0, C::markOut),
      bind(Key::i, kAlt, C::clearIn),
      bind(Key::o, kAlt, C::clearOut),
      bind(Key::x, kAlt, C::clearInOut),
      bind(Key::backspace, 0, C::rippleDelete),
      bind(Key::backspace, kShift, C::deleteLeaveGap),
      bind(Key::bracketLeft, kAlt, C::rippleTrimHead),
      bind(Key::bracketRight, kAlt, C::rippleTrimTail),
      bind(Key::b, kCtrl, C::splitAtPlayhead),
      bind(Key::b, kCtrl | kShift, C::splitAllTracks),
      bind(Key::equal, kCtrl, C::zoomIn),
      bind(Key::minus, kCtrl, C::zoomOut),
      bind(Key::z, kShift, C::zoomFit),
      bind(Key::semicolon, 0, C::prevEdit),
      bind(Key::quote, 0, C::nextEdit),
  };
}

QList<KeyBinding> capcutBindings() {
  return {
      bind(Key::a, 0, C::selectTool),
      bind(Key::b, 0, C::razorTool),
      bind(Key::t, 0, C::addText),
      bind(Key::n, 0, C::toggleSnap),
      bind(Key::p, 0, C::toggleMagnet),
      bind(Key::i, kCtrl, C::toggleInspector),
      bind(Key::i, 0, C::markIn),
      bind(Key::o, 0, C::markOut),
      bind(Key::i, kAlt, C::clearIn),
      bind(Key::o, kAlt, C::clearOut),
      bind(Key::backspace, 0, C::deleteLeaveGap),
      bind(Key::backspace, kShift, C::rippleDelete),
      bind(Key::q, 0, C::rippleTrimHead),
      bind(Key::w, 0, C::rippleTrimTail),
      bind(Key::b, kCtrl, C::splitAtPlayhead),
      bind(Key::b, kCtrl | kShift, C::splitAllTracks),
      bind(Key::equal, kCtrl, C::zoomIn),
      bind(Key::minus, kCtrl, C::zoomOut),
      bind(Key::z, kShift, C::zoomFit),
      bind(Key::f, kCtrl, C::toggleFullscreen),
  };
}

QList<KeyBinding> resolveBindings() {
  return {
      bind(Key::a, 0, C::selectTool),
      bind(Key::b, 0, C::razorTool),
      bind(Key::t, 0, C::addText),
      bind(Key::n, 0, C::toggleSnap),
      bind(Key::i, kCtrl, C::toggleInspector),
      bind(Key::i, 0, C::markIn),
      bind(Key::o, 0, C::markOut),
      bind(Key::i, kAlt, C::clearIn),
      bind(Key::o, kAlt, C::clearOut),
      bind(Key::x, kAlt, C::clearInOut),
      bind(Key::backspace, 0, C::deleteLeaveGap),
      bind(Key::backspace, kShift, C::rippleDelete),
      bind(Key::bracketLeft, kShift, C::rippleTrimHead),
      bind(Key::bracketRight, kShift, C::rippleTrimTail),
      bind(Key::backslash, kCtrl, C::splitAtPlayhead),
      bind(Key::backslash, kCtrl | kShift, C::splitAllTracks),
      bind(Key::equal, kCtrl, C::zoomIn),
      bind(Key::minus, kCtrl, C::zoomOut),
      bind(Key::z, kShift, C::zoomFit),
  };
}

QList<KeyBinding> sharedBindings() {
  return {
      bind(Key::space, 0, C::playPause),
      bind(Key::x, kAlt, C::clearInOut),
      bind(Key::j, 0, C::shuttleReverse),
      bind(Key::k, 0, C::shuttleStop),
      bind(Key::l, 0, C::shuttleForward),
      bind(Key::m, 0, C::muteOrMarker),
      bind(Key::f, 0, C::toggleFullscreen),
      bind(Key::escape, 0, C::escape),
      bind(Key::l, kCtrl, C::focusChat),
      bind(Key::a, kCtrl, C::selectAll),
      bind(Key::c, kCtrl, C::copy),
      bind(Key::x, kCtrl, C::cut),
      bind(Key::v, kCtrl, C::paste),
      bind(Key::v, kCtrl | kShift, C::pasteInsert),
      bind(Key::left, 0, C::stepBack),
      bind(Key::right, 0, C::stepForward),
      bind(Key::left, kShift, C::stepBackLong),
      bind(Key::right, kShift, C::stepForwardLong),
      bind(Key::left, kAlt, C::nudgeLeft),
      bind(Key::right, kAlt, C::nudgeRight),
      bind(Key::left, kAlt | kShift, C::nudgeLeftBig),
      bind(Key::right, kAlt | kShift, C::nudgeRightBig),
      bind(Key::e, 0, C::extendEdit),
      bind(Key::m, kShift, C::nextMarker),
      bind(Key::m, kAlt, C::prevMarker),
      bind(Key::up, 0, C::prevEdit),
      bind(Key::down, 0, C::nextEdit),
      bind(Key::home, 0, C::goToStart),
      bind(Key::end, 0, C::goToEnd),
      bind(Key::equal, 0, C::zoomIn),
      bind(Key::minus, 0, C::zoomOut),
      bind(Key::keypadEqual, 0, C::zoomIn),
      bind(Key::keypadMinus, 0, C::zoomOut),
      bind(Key::backslash, 0, C::zoomFit),
      bind(Key::equal, kShift, C::laneHeightUp),
      bind(Key::minus, kShift, C::laneHeightDown),
  };
}

QList<KeyBinding> specificBindings(ShortcutPreset preset) {
  switch (preset) {
    case ShortcutPreset::qor:
      return qorBindings();
    case ShortcutPreset::premiere:
      return premiereBindings();
    case ShortcutPreset::finalCut:
      return finalCutBindings();
    case ShortcutPreset::capcut:
      return capcutBindings();
    case ShortcutPreset::resolve:
      return resolveBindings();
  }
  return {};
}

struct Caches {
  QList<KeyBinding> ordered[5];
  QHash<KeyChord, EditorCommand> tables[5];
};

const Caches& caches() {
  static const Caches built = [] {
    Caches c;
    const QList<KeyBinding> shared = sharedBindings();
    for (ShortcutPreset preset : allShortcutPresets()) {
      const auto index = static_cast<size_t>(preset);
      c.ordered[index] = specificBindings(preset) + shared;
      for (const KeyBinding& b : c.ordered[index])
        if (!c.tables[index].contains(b.chord)) c.tables[index].insert(b.chord, b.command);
    }
    return c;
  }();
  return built;
}

}  // namespace

namespace ShortcutPresets {

const QList<KeyBinding>& ordered(ShortcutPreset preset) {
  return caches().ordered[static_cast<size_t>(preset)];
}

const QHash<KeyChord, EditorCommand>& table(ShortcutPreset preset) {
  return caches().tables[static_cast<size_t>(preset)];
}

std::optional<EditorCommand> command(ShortcutPreset preset, const KeyChord& chord) {
  const QHash<KeyChord, EditorCommand>& t = table(preset);
  const auto found = t.constFind(chord);
  if (found == t.constEnd()) return std::nullopt;
  return *found;
}

}  // namespace ShortcutPresets
