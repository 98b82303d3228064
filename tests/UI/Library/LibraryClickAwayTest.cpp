// The click-away filter closes the library on a press outside the panel and
// its button, and leaves it open for presses inside, on the button, and
// while a modal window is up; the add-source menu's entries.

#include "Engine/EditorState/EditorUIState.h"
#include "support/TestSupport.h"
#include "UI/Library/LibraryAddSourceMenu.h"
#include "UI/Library/LibraryClickAway.h"

#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct ClickAway : ::testing::Test {
  EditorUIState ui;
  QWidget window;
  QWidget* panel = new QWidget(&window);
  QWidget* elsewhere = new QWidget(&window);
  std::unique_ptr<LibraryClickAway> filter;

  void SetUp() override {
    window.resize(600, 400);
    panel->setGeometry(300, 50, 250, 300);
    elsewhere->setGeometry(10, 50, 200, 300);
    ui.libraryPanelFrame = QRectF(300, 50, 250, 300);
    ui.libraryButtonFrame = QRectF(560, 10, 26, 26);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    filter = std::make_unique<LibraryClickAway>(ui);
    ui.setIsLibraryOpen(true);
  }
  void TearDown() override { ui.setIsLibraryOpen(false); }
  bool openAfter(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(target, button, {}, at);
    QTest::qWait(20);
    QCoreApplication::processEvents();
    return ui.isLibraryOpen();
  }
};

TEST_F(ClickAway, InsideOrOnTheButtonStaysOpen) {
  EXPECT_TRUE(openAfter(panel, QPoint(20, 20)));
  EXPECT_TRUE(openAfter(&window, QPoint(570, 20)));
}

TEST_F(ClickAway, ElsewhereCloses) {
  EXPECT_FALSE(openAfter(elsewhere, QPoint(20, 20), Qt::RightButton));
}

TEST_F(ClickAway, AModalWindowKeepsItOpen) {
  QDialog dialog(&window);
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(TestSupport::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
  EXPECT_TRUE(openAfter(elsewhere, QPoint(20, 20)));
  dialog.close();
}

TEST(LibraryAddSourceMenuTest, OffersUnattachedSourcesOrTheNote) {
  MediaSource volume;
  volume.kind = MediaSource::Kind::volume;
  volume.name = QStringLiteral("Backup");
  volume.path = QStringLiteral("/media/u/Backup");
  MediaSource attached = volume;
  attached.id = QUuid::createUuid();

  QMenu menu;
  int added = 0;
  LibraryAddSourceMenu::Actions actions;
  actions.add = [&](MediaSource s) { added += s.path == volume.path; };
  const auto offers = LibraryAddSourceMenu::unattached({volume}, {});
  LibraryAddSourceMenu::populate(menu, offers, false, actions);
  QStringList texts;
  for (QAction* a : menu.actions()) texts.append(a->isSeparator() ? a->text() + "|" : a->text());
  EXPECT_TRUE(texts.contains(LibraryAddSourceMenu::kSection + "|"));
  EXPECT_TRUE(texts.contains(QStringLiteral("Backup")));
  EXPECT_TRUE(texts.contains(LibraryAddSourceMenu::kConnectVavoz));
  EXPECT_FALSE(texts.contains(LibraryAddSourceMenu::kNote));
  for (QAction* a : menu.actions())
    if (a->text() == QStringLiteral("Backup")) {
      EXPECT_EQ(a->data().toString(), QStringLiteral("externaldrive.fill"));
      a->trigger();
    }
  EXPECT_EQ(added, 1);

  LibraryAddSourceMenu::populate(menu, LibraryAddSourceMenu::unattached({volume}, {attached}), true,
                                 actions);
  texts.clear();
  for (QAction* a : menu.actions()) texts.append(a->text());
  EXPECT_FALSE(texts.contains(QStringLiteral("Backup")));
  EXPECT_TRUE(texts.contains(LibraryAddSourceMenu::kVavozDrives));
  EXPECT_TRUE(texts.contains(LibraryAddSourceMenu::kNote));

  const MediaSource picked = LibraryAddSourceMenu::folderSource(QStringLiteral("/home/u/Footage/"));
  EXPECT_EQ(picked.kind, MediaSource::Kind::folder);
  EXPECT_EQ(picked.path, QStringLiteral("/home/u/Footage"));
  EXPECT_EQ(picked.name, QStringLiteral("Footage"));
}

}  // namespace
