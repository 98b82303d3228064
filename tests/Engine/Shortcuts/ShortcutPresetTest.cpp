// The five keyboard maps: which command a chord runs, the key labels of
// commands, the help lines and the blurbs.

#include "Engine/Shortcuts/ShortcutPreset.h"

#include <gtest/gtest.h>

namespace {

using C = EditorCommand;
using P = ShortcutPreset;
constexpr quint8 kCtrl = KeyChord::ctrl;
constexpr quint8 kShift = KeyChord::shift;
constexpr quint8 kAlt = KeyChord::alt;

const char* nameOf(P preset) {
  static const char* names[] = {"qor", "premiere", "finalCut", "capcut", "resolve"};
  return names[static_cast<int>(preset)];
}

TEST(ShortcutPresetTest, TablesHoldEveryDistinctChordOfTheirLists) {
  struct Case {
    P preset;
    int own;
    int chords;
  };
  const Case cases[] = {
      {P::qor, 16, 52},    {P::premiere, 17, 52}, {P::finalCut, 21, 56},
      {P::capcut, 20, 56}, {P::resolve, 19, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.preset));
    EXPECT_EQ(ShortcutPresets::ordered(c.preset).size(), c.own + 36);
    EXPECT_EQ(ShortcutPresets::table(c.preset).size(), c.chords);
  }
}

TEST(ShortcutPresetTest, TheFirstBindingOfAChordWins) {
  // Every chord runs the command of its first binding in the preset's own
  // list followed by the shared list.
  for (P preset : allShortcutPresets()) {
    SCOPED_TRACE(nameOf(preset));
    QHash<KeyChord, EditorCommand> first;
    for (const KeyBinding& b : ShortcutPresets::ordered(preset))
      if (!first.contains(b.chord)) first.insert(b.chord, b.command);
    EXPECT_EQ(ShortcutPresets::table(preset), first);
  }
}

TEST(ShortcutPresetTest, ChordsRunThePresetsCommands) {
  struct Case {
    const char* name;
    P preset;
    KeyChord chord;
    std::optional<C> expected;
  };
  const Case cases[] = {
      {"finalCut backspace ripples", P::finalCut, {Key::backspace, 0}, C::rippleDelete},
      {"finalCut shift backspace leaves a gap",
       P::finalCut,
       {Key::backspace, kShift},
       C::deleteLeaveGap},
      {"qor backspace leaves a gap", P::qor, {Key::backspace, 0}, C::deleteLeaveGap},
      {"qor shift backspace ripples", P::qor, {Key::backspace, kShift}, C::rippleDelete},
      {"premiere alt X from its own list", P::premiere, {Key::x, kAlt}, C::clearInOut},
      {"qor alt X from the shared list", P::qor, {Key::x, kAlt}, C::clearInOut},
      {"qor I is the inspector", P::qor, {Key::i, 0}, C::toggleInspector},
      {"premiere I marks in", P::premiere, {Key::i, 0}, C::markIn},
      {"capcut F", P::capcut, {Key::f, 0}, C::toggleFullscreen},
      {"capcut ctrl F", P::capcut, {Key::f, kCtrl}, C::toggleFullscreen},
      {"capcut P magnet", P::capcut, {Key::p, 0}, C::toggleMagnet},
      {"qor P unbound", P::qor, {Key::p, 0}, std::nullopt},
      {"qor ctrl shift K", P::qor, {Key::k, kCtrl | kShift}, C::splitAllTracks},
      {"resolve ctrl backslash", P::resolve, {Key::backslash, kCtrl}, C::splitAtPlayhead},
      {"resolve backslash fits", P::resolve, {Key::backslash, 0}, C::zoomFit},
      {"finalCut semicolon", P::finalCut, {Key::semicolon, 0}, C::prevEdit},
      {"qor semicolon unbound", P::qor, {Key::semicolon, 0}, std::nullopt},
      {"shift = lane height", P::qor, {Key::equal, kShift}, C::laneHeightUp},
      {"a chord with an extra modifier is another chord", P::qor, {Key::s, kCtrl}, std::nullopt},
      {"unknown key code", P::qor, {200, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortcutPresets::command(c.preset, c.chord), c.expected);
  }
  for (P preset : allShortcutPresets()) {
    SCOPED_TRACE(nameOf(preset));
    EXPECT_EQ(ShortcutPresets::command(preset, {Key::keypadEqual, 0}), C::zoomIn);
    EXPECT_EQ(ShortcutPresets::command(preset, {Key::keypadMinus, 0}), C::zoomOut);
  }
}

TEST(ShortcutPresetTest, KeysRenderTheFirstChordOfEachCommand) {
  struct Case {
    const char* name;
    P preset;
    QList<C> commands;
    const char* expected;
  };
  const Case cases[] = {
      {"zoom in qor", P::qor, {C::zoomIn, C::zoomOut}, "= -"},
      {"zoom in finalCut: own binding first",
       P::finalCut,
       {C::zoomIn, C::zoomOut},
       "Ctrl+= Ctrl+-"},
      {"magnet in qor", P::qor, {C::toggleMagnet}, ""},
      {"magnet in capcut", P::capcut, {C::toggleMagnet}, "P"},
      {"empty list", P::resolve, {}, ""},
      {"a command without a chord adds nothing", P::qor, {C::toggleMagnet, C::playPause}, "space"},
      {"cuts in qor", P::qor, {C::splitAtPlayhead, C::splitAllTracks}, "Ctrl+B Ctrl+Shift+K"},
      {"cuts in premiere",
       P::premiere,
       {C::splitAtPlayhead, C::splitAllTracks},
       "Ctrl+B Ctrl+Shift+K"},
      {"in and out in qor", P::qor, {C::markIn, C::markOut}, "Alt+I Alt+O"},
      {"clear in and out in qor", P::qor, {C::clearIn, C::clearOut}, "Alt+Shift+I Alt+Shift+O"},
      {"resolve trims", P::resolve, {C::rippleTrimHead, C::rippleTrimTail}, "Shift+[ Shift+]"},
      {"finalCut trims", P::finalCut, {C::rippleTrimHead, C::rippleTrimTail}, "Alt+[ Alt+]"},
      {"finalCut lift", P::finalCut, {C::deleteLeaveGap}, "Shift+⌫"},
      {"nudge", P::qor, {C::nudgeLeft, C::nudgeRightBig}, "Alt+← Alt+Shift+→"},
      {"markers", P::capcut, {C::prevMarker, C::nextMarker}, "Alt+M Shift+M"},
      {"transport", P::premiere, {C::goToStart, C::goToEnd, C::escape}, "home end esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortcutPresets::keys(c.preset, c.commands), QString::fromUtf8(c.expected));
  }
}

TEST(ShortcutPresetTest, ChordLabelsNameModifiersInOneOrder) {
  struct Case {
    KeyChord chord;
    const char* expected;
  };
  const Case cases[] = {
      {{Key::k, KeyChord::ctrl | KeyChord::shift | KeyChord::alt | KeyChord::meta},
       "Ctrl+Alt+Shift+Meta+K"},
      {{Key::keypadEqual, 0}, "="},
      {{Key::keypadMinus, 0}, "-"},
      {{Key::space, 0}, "space"},
      {{Key::backspace, KeyChord::shift}, "Shift+⌫"},
      {{2, 0}, "?"},  // a key the table does not name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(chordLabel(c.chord), QString::fromUtf8(c.expected));
  }
}

TEST(ShortcutPresetTest, HelpRowsLeaveOutLinesWithoutKeys) {
  for (P preset : allShortcutPresets()) {
    SCOPED_TRACE(nameOf(preset));
    const QList<ShortcutHelpRow> rows = ShortcutPresets::helpRows(preset);
    ASSERT_EQ(rows.size(), preset == P::capcut ? 29 : 28);
    EXPECT_EQ(rows.first(), (ShortcutHelpRow{"space", "play / pause"}));
    EXPECT_EQ(rows.last(), (ShortcutHelpRow{"esc", "deselect / exit"}));
    for (const ShortcutHelpRow& row : rows)
      EXPECT_FALSE(row.keys.isEmpty()) << row.label.toStdString();
  }
  const QList<ShortcutHelpRow> capcut = ShortcutPresets::helpRows(P::capcut);
  EXPECT_EQ(capcut[5], (ShortcutHelpRow{"P", "main-track magnet: V1 closes its own gaps"}));
  EXPECT_EQ(capcut[27], (ShortcutHelpRow{"Ctrl+F", "fullscreen preview"}));
  EXPECT_EQ(ShortcutPresets::helpRows(P::finalCut)[23],
            (ShortcutHelpRow{"; '", "previous / next edit"}));
}

// Ctrl+K dictates before any table is asked, so help names it for
// dictation in every preset and never for a command bound to it.
TEST(ShortcutPresetTest, HelpNamesCtrlKOnlyForDictation) {
  const ShortcutHelpRow dictation{"Ctrl+K",
                                  "dictate: tap to start and stop, or hold while you talk"};
  for (P preset : allShortcutPresets()) {
    SCOPED_TRACE(nameOf(preset));
    const QList<ShortcutHelpRow> rows = ShortcutPresets::helpRows(preset);
    EXPECT_EQ(rows.count(dictation), 1);
    for (const ShortcutHelpRow& row : rows) {
      if (row == dictation) continue;
      EXPECT_FALSE(row.keys.split(' ').contains("Ctrl+K")) << row.label.toStdString();
    }
  }
  const auto cutRow = [](P preset) {
    for (const ShortcutHelpRow& row : ShortcutPresets::helpRows(preset))
      if (row.label == "cut at playhead / all layers") return row.keys;
    return QString();
  };
  // Each of the two cuts shows a key of its own that the keyboard runs.
  EXPECT_EQ(cutRow(P::qor), "Ctrl+B Ctrl+Shift+K");
  EXPECT_EQ(cutRow(P::premiere), "Ctrl+B Ctrl+Shift+K");
  EXPECT_EQ(cutRow(P::finalCut), "Ctrl+B Ctrl+Shift+B");
  for (P preset : {P::qor, P::premiere})
    EXPECT_EQ(ShortcutPresets::command(preset, {Key::b, KeyChord::ctrl}), C::splitAtPlayhead);
  EXPECT_TRUE(ShortcutPresets::isDictationChord({Key::k, KeyChord::ctrl | KeyChord::alt}));
  EXPECT_FALSE(ShortcutPresets::isDictationChord({Key::k, KeyChord::ctrl | KeyChord::shift}));
  EXPECT_FALSE(ShortcutPresets::isDictationChord({Key::k, 0}));
}

TEST(ShortcutPresetTest, UserTextsUseTheLinuxModifierNames) {
  const QStringList macGlyphs = {"⌘", "⌥", "⇧", "⌃"};
  for (P preset : allShortcutPresets()) {
    SCOPED_TRACE(nameOf(preset));
    QStringList texts = {ShortcutPresets::blurb(preset)};
    for (const ShortcutHelpRow& row : ShortcutPresets::helpRows(preset))
      texts << row.keys << row.label;
    EXPECT_FALSE(texts.first().isEmpty());
    for (const QString& text : texts)
      for (const QString& glyph : macGlyphs)
        EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
  }
  EXPECT_TRUE(ShortcutPresets::blurb(P::qor).startsWith("the house map."));
  EXPECT_TRUE(ShortcutPresets::blurb(P::resolve).contains("Ctrl+\\ cuts"));
}

}  // namespace
