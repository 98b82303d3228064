// The sound browser's chord in the real window, under every shortcut
// preset: it opens the sheet, the sounds button and the shortcuts help name
// it, and Ctrl+Shift+K still cuts every layer wherever a preset binds it.

#include "AppInEditor.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Sounds/SoundBrowserSheet.h"
#include "UI/Timeline/ShortcutsPopover.h"

#include "Design/QorButton.h"

#include <QAbstractButton>

namespace {

constexpr quint8 kCtrlShift = KeyChord::ctrl | KeyChord::shift;

TEST(SoundsChordWiring, CtrlShiftMOpensTheBrowserUnderEveryPreset) {
  for (ShortcutPreset preset : allShortcutPresets()) {
    SCOPED_TRACE(shortcutPresetRawValue(preset).toStdString());
    AppInEditor fixture;
    QorVideoApp& app = fixture.app;
    KeyBindingsStore::shared().setPreset(preset);
    ASSERT_TRUE(fixture.show());
    MainWindow& window = fixture.window();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    fixture.loadOneClip();
    app.playback().seek(1.5);
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    auto* root = qobject_cast<RootView*>(window.centralWidget());

    // No preset binds the chord, so the keyboard monitor lets it through.
    EXPECT_FALSE(ShortcutPresets::command(preset, KeyChord{Key::m, kCtrlShift}));
    QAbstractButton* sounds = fixture.editor().canvas()->soundsButton();
    EXPECT_EQ(sounds->toolTip(), QStringLiteral("Sound you've made (Ctrl+Shift+M)"));
    EXPECT_TRUE(ShortcutsPopover::rows(preset).contains(
        ShortcutHelpRow{QStringLiteral("Ctrl+Shift+M"), QStringLiteral("sound you've made")}));

    QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return root->findChild<SoundBrowserSheet*>() != nullptr; }, 60000));
    auto* sheet = root->findChild<SoundBrowserSheet*>();
    EXPECT_TRUE(root->isSoundsPresented());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), QSize(460, 560));
    EXPECT_EQ(app.store().undoStack().size(), 0);  // the chord edits nothing
    sheet->reject();
    EXPECT_FALSE(root->isSoundsPresented());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const bool cutsAll = ShortcutPresets::command(preset, KeyChord{Key::k, kCtrlShift}) ==
                         EditorCommand::splitAllTracks;
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    if (cutsAll) {
      ASSERT_EQ(app.store().state().clips.size(), 2);
      EXPECT_DOUBLE_EQ(app.store().state().clips.at(1).timelineStart, 1.5);
    }
    EXPECT_FALSE(root->isSoundsPresented());
  }
}

}  // namespace
