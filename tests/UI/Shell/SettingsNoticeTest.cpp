#include "UI/Shell/SettingsNotice.h"

#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/GlyphButton.h"
#include "UI/Common/ImportNotice.h"

#include "ShellFixture.h"
#include "support/FullDisk.h"

#include <QDialog>
#include <QDir>
#include <QTimer>

#include <memory>

namespace {

struct SettingsNoticeTest : ShellFixture {
  void SetUp() override {
    ShellFixture::SetUp();
    defaults.setBool(RootView::kOnboardedKey, true);
  }

  // Lets a notice's own lifetime end now, as if its 8 s had passed.
  static void expire(ImportNotice& notice) {
    notice.lifetime()->start(0);
    TestSupport::pump(30);
  }

  RootView::Environment withSheet() {
    RootView::Environment env = environment();
    env.settingsSheet = [](QWidget* parent) -> QWidget* {
      auto* sheet = new QWidget(parent);
      sheet->setMinimumSize(640, 420);
      return sheet;
    };
    return env;
  }

  static bool inside(const QWidget* notice, const QWidget* host) {
    return notice && notice->isVisible() && notice->window() == host->window() &&
           host->rect().contains(notice->geometry());
  }
};

// A settings file that could not be read before the window existed is said
// once the window is up, stays past a notice's usual lifetime, and once
// closed is not said again.
TEST_F(SettingsNoticeTest, AFailureBeforeTheWindowIsSaidOnceItIsUp) {
  const QString folderAsFile = root.path() + QStringLiteral("/unreadable/defaults.conf");
  ASSERT_TRUE(QDir().mkpath(folderAsFile));
  UserDefaults store(folderAsFile);  // says why before any write, and any window

  RootView& view = show(withSheet());
  auto* notices = new SettingsNotice(&view, store);
  TestSupport::pump(30);
  ImportNotice* notice = notices->notice();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Your settings could not be saved: ")))
      << notice->text().toStdString();
  EXPECT_EQ(notice->text(), store.lastWriteError());
  expire(*notice);
  EXPECT_EQ(notices->notice(), notice);
  EXPECT_TRUE(notice->isVisible());

  QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
  TestSupport::pump(30);
  EXPECT_EQ(notices->notice(), nullptr);
  // The store's first failed write posts the sentence: it was said already.
  store.setString(QStringLiteral("qor.exportFolder"), QStringLiteral("/x"));
  EXPECT_FALSE(store.sync());
  EXPECT_FALSE(store.sync());
  EXPECT_TRUE(TestSupport::staysFalse([&] { return notices->notice() != nullptr; }, 100));
}

// A full disk: the failed write is said, over an open sheet while one is
// open, back in the window when it closes, and the notice goes once the
// settings are written again.
TEST_F(SettingsNoticeTest, AFullDiskIsSaidAboveTheSheetUntilThereIsRoom) {
  RootView& view = show(withSheet());
  const QString folder = root.path() + QStringLiteral("/small");
  ASSERT_TRUE(QDir().mkpath(folder));
  std::unique_ptr<UserDefaults> store;
  SettingsNotice* notices = nullptr;
  const QString skipped = FullDisk::run(
      folder,
      [&] {
        store = std::make_unique<UserDefaults>(folder + QStringLiteral("/defaults.conf"));
        store->setString(QStringLiteral("qor.shortcutPreset"), QStringLiteral("default"));
        ASSERT_TRUE(store->sync());
      },
      [&] {
        store->setString(QStringLiteral("qor.lastProjectPath"), QString(4000, u'x'));
        EXPECT_FALSE(store->sync());
      });
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();
  notices = new SettingsNotice(&view, *store);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return notices->notice() != nullptr; }));
  EXPECT_TRUE(notices->notice()->text().startsWith(QStringLiteral(
      "Your settings could not be saved: your disk is full. qor needs about 1 MB free")))
      << notices->notice()->text().toStdString();
  EXPECT_TRUE(inside(notices->notice(), &view));

  ui->setIsShowingSettings(true);
  QDialog* sheet = nullptr;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return sheet && sheet->isVisible() && notices->notice() && notices->notice()->window() == sheet;
  }));
  EXPECT_TRUE(inside(notices->notice(), sheet));
  EXPECT_EQ(sheet->children().last(), notices->notice());  // on top of the sheet's views

  sheet->reject();
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return notices->notice() && notices->notice()->window() == view.window(); }));
  EXPECT_TRUE(inside(notices->notice(), &view));

  // The disk has room again (the small one is gone): the store's next try
  // goes through, with no change to prompt it, and the notice goes with it.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return notices->notice() == nullptr; }));
  EXPECT_EQ(store->lastWriteError(), std::nullopt);
}

}  // namespace
