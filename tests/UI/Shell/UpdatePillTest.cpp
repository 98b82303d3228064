#include "UI/Shell/UpdateManager.h"
#include "UI/Shell/UpdatePill.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTest>

namespace {

// An updater the test drives: counts checks, announces on demand.
struct FakeUpdater : Updater {
  int* count;
  std::function<void(Announcement)>* announce;
  FakeUpdater(int* c, std::function<void(Announcement)>* a) : count(c), announce(a) {}
  void start(std::function<void(Announcement)> a) override { *announce = std::move(a); }
  void checkInBackground() override { ++*count; }
  bool checks() const override { return true; }
};

struct UpdatePillTest : ::testing::Test {
  int checks = 0;
  int installs = 0;
  std::function<void(Updater::Announcement)> announce;
  QDateTime clock = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
  UpdateManager manager{std::make_unique<FakeUpdater>(&checks, &announce)};

  void SetUp() override {
    manager.now = [this] { return clock; };
    manager.start();
  }
  void announceVersion(const QString& version) {
    announce({version, [this] { ++installs; }});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return manager.readyVersion() == version; }));
  }
};

TEST_F(UpdatePillTest, BackgroundChecksAreSpacedTenMinutesApart) {
  manager.checkInBackgroundIfDue();  // the first activation always checks
  EXPECT_EQ(checks, 1);
  clock = clock.addSecs(5 * 60);
  manager.checkInBackgroundIfDue();
  EXPECT_EQ(checks, 1);
  clock = clock.addSecs(6 * 60);  // 11 minutes after the first
  manager.checkInBackgroundIfDue();
  EXPECT_EQ(checks, 2);
  // While an update waits, activations neither check nor move the time.
  announceVersion(QStringLiteral("2.3.1"));
  const QDateTime last = manager.lastBackgroundCheck();
  clock = clock.addSecs(60 * 60);
  manager.checkInBackgroundIfDue();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(manager.lastBackgroundCheck(), last);
}

TEST_F(UpdatePillTest, ThePillOffersTheUpdateAndHidesForAWhile) {
  QWidget window;  // the root view's corner holds the pill
  auto& pill = *new UpdatePill(manager, &window);
  window.resize(400, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_FALSE(pill.isVisible());  // idle
  announceVersion(QStringLiteral("2.3.1"));
  ASSERT_TRUE(pill.isVisible());
  EXPECT_EQ(pill.labelText(), QStringLiteral("qor 2.3.1 ready \u00B7 Restart to update"));
  QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.labelRect().center());
  EXPECT_EQ(installs, 1);

  // Hiding twice restarts the reminder from the second hide.
  manager.setReminderMs(300);
  QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.closeRect().center());
  EXPECT_FALSE(pill.isVisible());
  QTest::qWait(150);
  manager.hideForNow();
  QElapsedTimer sinceSecondHide;
  sinceSecondHide.start();
  QTest::qWait(200);  // 350 ms after the first hide, 200 after the second
  // Read before the clock (no event runs between): a busy machine can
  // stretch the pause past the second hide's reminder, and then the pill
  // is rightly back.
  const bool shownEarly = pill.isVisible();
  if (sinceSecondHide.elapsed() < 300) EXPECT_FALSE(shownEarly);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return pill.isVisible(); }, 2000));

  // A new notice while hidden shows the pill at once with the new version.
  manager.hideForNow();
  announceVersion(QStringLiteral("2.4.0"));
  EXPECT_TRUE(pill.isVisible());
  EXPECT_EQ(pill.labelText(), QStringLiteral("qor 2.4.0 ready \u00B7 Restart to update"));
}

TEST_F(UpdatePillTest, ThePackageManagerUpdaterNeverAnnounces) {
  PackageManagerUpdater updater;
  bool announced = false;
  updater.start([&](Updater::Announcement) { announced = true; });
  updater.checkInBackground();
  EXPECT_FALSE(announced);
  EXPECT_FALSE(updater.checks());
  EXPECT_FALSE(UpdateManager::shared().hasUpdater());
}

}  // namespace
