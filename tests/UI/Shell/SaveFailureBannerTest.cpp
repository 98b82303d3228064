#include "UI/Shell/SaveFailureBanner.h"

#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectVersions.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Common/GlyphButton.h"
#include "UI/MainMenus.h"
#include "UI/Shell/EditorView.h"

#include "ShellFixture.h"

#include <QDir>
#include <QMenuBar>
#include <QPushButton>

#include <atomic>
#include <cerrno>

namespace {

struct SaveFailureBannerTest : ShellFixture {
  std::atomic<bool> diskFull = true;
  std::atomic<int> writes = 0;

  void SetUp() override {
    ShellFixture::SetUp();
    defaults.setBool(RootView::kOnboardedKey, true);
    // The autosave copy's disk is full until the test makes room.
    FileWrites::setFaultHook([this](const QString&) -> std::optional<DiskGuard::SystemError> {
      ++writes;
      if (diskFull) return DiskGuard::SystemError{ENOSPC, "No space left on device"};
      return std::nullopt;
    });
  }
  void TearDown() override {
    FileWrites::setFaultHook({});
    ShellFixture::TearDown();
  }
};

TEST_F(SaveFailureBannerTest, AFullDiskShowsTheBannerAndRetrySavesOnceThereIsRoom) {
  RootView& root = show();
  ui->setHasEnteredEditor(true);
  SaveFailureBanner& banner = *root.banner();
  EXPECT_FALSE(banner.isVisible());
  const int editorTop = root.editor()->mapTo(&root, QPoint(0, 0)).y();

  persistence->autosave(true);
  ASSERT_TRUE(persistence->saveFailure().has_value());
  EXPECT_TRUE(banner.isVisible());
  EXPECT_EQ(banner.message(), *persistence->saveFailure());
  EXPECT_TRUE(banner.message().startsWith(
      QStringLiteral("qor can't save the autosave. Your disk is full.")))
      << banner.message().toStdString();
  // It pushes the editor down instead of covering it.
  TestSupport::pump(20);
  EXPECT_EQ(root.editor()->mapTo(&root, QPoint(0, 0)).y(), editorTop + banner.height());
  const QImage strip = banner.grab().toImage();
  const QColor drawn = strip.pixelColor(strip.width() / 2, 2);
  const QColor amber = SaveFailureBanner::background();
  EXPECT_NEAR(drawn.red(), amber.red(), 1);
  EXPECT_NEAR(drawn.green(), amber.green(), 1);
  EXPECT_NEAR(drawn.blue(), amber.blue(), 1);

  // Retry while the disk is still full: the banner stays.
  const int before = writes;
  QTest::mouseClick(banner.retryButton(), Qt::LeftButton);
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return writes > before && !persistence->isAutosaving(); }));
  EXPECT_TRUE(banner.isVisible());

  // Room again: Retry saves and the banner goes.
  diskFull = false;
  QTest::mouseClick(banner.retryButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !persistence->saveFailure().has_value(); }));
  EXPECT_FALSE(banner.isVisible());
  EXPECT_TRUE(QFileInfo::exists(persistence->autosavePath()));
}

TEST_F(SaveFailureBannerTest, HidingLastsUntilTheNextReportedResult) {
  RootView& root = show();
  SaveFailureBanner& banner = *root.banner();
  persistence->autosave(true);
  ASSERT_TRUE(banner.isVisible());
  EXPECT_EQ(banner.hideButton()->toolTip(), QStringLiteral("Hide until the next save fails"));
  QTest::mouseClick(banner.hideButton(), Qt::LeftButton);
  EXPECT_TRUE(persistence->saveFailureDismissed());
  EXPECT_FALSE(banner.isVisible());

  // A success clears the failure; the next failure shows the banner again.
  diskFull = false;
  persistence->autosave(true);
  EXPECT_FALSE(banner.isVisible());
  diskFull = true;
  persistence->autosave(true);
  EXPECT_TRUE(banner.isVisible());
}

TEST_F(SaveFailureBannerTest, ALongMessageGrowsTheBanner) {
  RootView& root = show();
  root.resize(1100, 800);
  SaveFailureBanner& banner = *root.banner();
  persistence->autosave(true);
  ASSERT_TRUE(banner.isVisible());
  TestSupport::pump(20);
  const int oneLine = banner.height();
  root.resize(360, 800);  // narrower than the message: it wraps
  root.setMinimumSize(0, 0);
  TestSupport::pump(20);
  EXPECT_GT(banner.height(), oneLine);
}

// File › Save onto a full disk: the banner names the file and the reason;
// Retry saves the file once there is room, and the banner goes.
TEST_F(SaveFailureBannerTest, AFailedSaveNamesTheFileAndRetrySavesItOnceThereIsRoom) {
  diskFull = false;
  const QString trip = root.path() + QStringLiteral("/Trip.qor");
  ProjectState doc;
  doc.name = QStringLiteral("Trip");
  ProjectFile::save(doc, trip);
  persistence->open(trip);
  // The autosave the open brings, done before the disk fills up.
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return QFileInfo::exists(persistence->autosavePath()) && !persistence->isAutosaving();
  }));
  RootView& view = show();
  ui->setHasEnteredEditor(true);
  KeyBindingsStore keyBindings{defaults};
  QMenuBar bar;
  MainMenus menus{bar, {store, *persistence, *ui, keyBindings, recents}};
  SaveFailureBanner& banner = *view.banner();
  ProjectState changed = store.state();
  changed.name = QStringLiteral("Trip, cut down");
  store.setState(changed);  // no autosave of its own: only the user's saves below
  const QDir versions(ProjectVersions::folderFor(trip));
  const auto backups = [&] { return versions.entryList({QStringLiteral("*.qor")}, QDir::Files); };
  const QStringList backupsBefore = backups();

  diskFull = true;
  menus.saveProject()->trigger();
  ASSERT_TRUE(banner.isVisible());
  EXPECT_TRUE(banner.message().startsWith(
      QStringLiteral("qor can't save Trip.qor. Your disk is full. qor needs about ")))
      << banner.message().toStdString();
  EXPECT_EQ(ProjectFile::load(trip).state.name, QStringLiteral("Trip"));

  // Still full: the banner stays.
  QTest::mouseClick(banner.retryButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !persistence->isAutosaving(); }));
  EXPECT_TRUE(banner.isVisible());

  diskFull = false;
  QTest::mouseClick(banner.retryButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !banner.isVisible(); }));
  EXPECT_FALSE(persistence->saveFailure());
  EXPECT_EQ(ProjectFile::load(trip).state.name, QStringLiteral("Trip, cut down"));
  // The save after Retry keeps a dated backup of the old file, as any save
  // does, though the failed attempts came seconds before it.
  QStringList kept = backups();
  for (const QString& name : backupsBefore) kept.removeOne(name);
  ASSERT_EQ(kept.size(), 1) << "the save after Retry kept no dated backup";
  EXPECT_EQ(ProjectFile::load(versions.filePath(kept.first())).state.name, QStringLiteral("Trip"));
}

}  // namespace
