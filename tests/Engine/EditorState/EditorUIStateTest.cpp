// The editor state's starting values, modes and user default.

#include "EditorStateFixture.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"

#include "SignalCount.h"

TEST_F(EditorStateTest, ANewStateStartsEmptyAtTheDefaultSizes) {
  const auto ui = makeState();
  EXPECT_EQ(ui->pixelsPerSecond(), 24);
  EXPECT_EQ(ui->trackScale(), 1);
  EXPECT_EQ(ui->timelinePanelHeight(), 196);
  EXPECT_EQ(ui->chatWidth(), 320);
  EXPECT_TRUE(ui->snapEnabled());
  EXPECT_EQ(ui->tool(), EditorUIState::Tool::select);
  EXPECT_TRUE(ui->selectedIDs().isEmpty());
  EXPECT_FALSE(ui->primaryClipID().has_value());
  EXPECT_FALSE(ui->motionFocus().has_value());
  EXPECT_TRUE(ui->clipboard().isEmpty());
  EXPECT_FALSE(ui->isLibraryOpen());
  EXPECT_EQ(ui->fittedLoadCount, -1);
  EXPECT_TRUE(ui->viewport().vFollowBase);
  EXPECT_FALSE(ui->autoscroller().isRunning());
  EXPECT_FALSE(ui->dragReadout().info().has_value());
  EXPECT_EQ(&ui->cursors(), &CursorCoordinator::shared());
}

TEST_F(EditorStateTest, MagnetStartsFromThePresetAndEveryWriteReachesTheEdits) {
  struct Case {
    ShortcutPreset preset;
    bool magnet;
  };
  const Case cases[] = {{ShortcutPreset::qor, false},
                        {ShortcutPreset::premiere, false},
                        {ShortcutPreset::finalCut, true},
                        {ShortcutPreset::capcut, true},
                        {ShortcutPreset::resolve, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(shortcutPresetRawValue(c.preset).toStdString());
    const auto ui = makeState(c.preset);
    EXPECT_EQ(ui->magnetEnabled(), c.magnet);
    EXPECT_EQ(ui->packOptions().magnetic, c.magnet);
  }

  const auto ui = makeState(ShortcutPreset::premiere);
  SignalCount changed(ui.get(), &EditorUIState::magnetEnabledChanged);
  ui->setMagnetEnabled(true);
  EXPECT_TRUE(ui->packOptions().magnetic);
  // An unchanged value is not announced again.
  ui->setMagnetEnabled(true);
  EXPECT_TRUE(ui->packOptions().magnetic);
  EXPECT_EQ(changed.count(), 1);
  ui->setMagnetEnabled(false);
  EXPECT_FALSE(ui->packOptions().magnetic);
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(EditorStateTest, LibraryPanelFlagLivesInTheUserDefault) {
  defaults_.setBool(EditorUIState::kLibraryOpenKey, true);
  const auto ui = makeState();
  EXPECT_TRUE(ui->isLibraryOpen());
  ui->setIsLibraryOpen(false);
  EXPECT_TRUE(defaults_.contains(EditorUIState::kLibraryOpenKey));
  EXPECT_FALSE(defaults_.boolValue(EditorUIState::kLibraryOpenKey, true));
  EXPECT_FALSE(makeState()->isLibraryOpen());
}

TEST_F(EditorStateTest, EnteringTheEditorHidesTheProjectsHome) {
  const auto ui = makeState();
  ui->setIsShowingProjects(true);
  ui->setHasEnteredEditor(false);
  EXPECT_TRUE(ui->isShowingProjects());
  ui->setHasEnteredEditor(true);
  EXPECT_FALSE(ui->isShowingProjects());
}

// The plain constructor reads the process-wide preset and the standard user
// defaults (both live in this test process's temporary config folder).
TEST_F(EditorStateTest, PlainConstructionReadsTheSharedPresetAndStandardDefaults) {
  KeyBindingsStore& keys = KeyBindingsStore::shared();
  const ShortcutPreset savedPreset = keys.preset();
  struct Case {
    ShortcutPreset preset;
    bool libraryOpen;
  };
  for (const Case& c : {Case{ShortcutPreset::capcut, true}, Case{ShortcutPreset::resolve, false}}) {
    SCOPED_TRACE(shortcutPresetRawValue(c.preset).toStdString());
    keys.setPreset(c.preset);
    UserDefaults::standard().setBool(EditorUIState::kLibraryOpenKey, c.libraryOpen);
    const EditorUIState ui;
    const bool magnet = c.preset == ShortcutPreset::capcut;
    EXPECT_EQ(ui.magnetEnabled(), magnet);
    EXPECT_EQ(ui.packOptions().magnetic, magnet);
    EXPECT_EQ(ui.isLibraryOpen(), c.libraryOpen);
  }
  keys.setPreset(savedPreset);
  UserDefaults::standard().remove(EditorUIState::kLibraryOpenKey);
}
