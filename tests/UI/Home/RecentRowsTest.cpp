#include "UI/Home/LaunchRecentRow.h"

#include "HomeFixture.h"

namespace {

struct RecentRowsTest : HomeFixture {
  QStringList trashed;
  std::optional<QString> trashFailure;
  bool answer = false;
  QStringList asked;

  LaunchScreen::Environment rowsEnvironment() {
    LaunchScreen::Environment env = homeEnvironment();
    env.moveToTrash = [this](const QString& path) -> std::optional<QString> {
      if (trashFailure) return trashFailure;
      trashed << path;
      QFile::remove(path);
      return std::nullopt;
    };
    env.confirm = [this](QWidget*, const QString& title, const QString& message) {
      asked << title << message;
      return answer;
    };
    env.reveal = [](const QString&) {};
    return env;
  }

  LaunchRecentRow* onlyRow() {
    const auto rows = home->recentRows();
    return rows.size() == 1 ? rows.first() : nullptr;
  }
};

TEST_F(RecentRowsTest, TheRemoveButtonShowsOnHoverAndForgetsWithoutTouchingTheFile) {
  const QString path = file(QStringLiteral("Trip.qor"));
  recents.remember(path);
  showHome(rowsEnvironment());
  LaunchRecentRow* row = onlyRow();
  ASSERT_NE(row, nullptr);
  RemoveButton* remove = row->removeButton();
  EXPECT_FALSE(remove->isShown());
  EXPECT_TRUE(remove->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A click where the button sits, before hovering, opens the row instead.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(row, &enter);
  EXPECT_TRUE(remove->isShown());
  QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(9, 9));
  TestSupport::waitUntil([&] { return recents.entries().isEmpty(); });
  EXPECT_TRUE(recents.entries().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path));
  TestSupport::waitUntil([&] { return home->recentRows().isEmpty(); });
  EXPECT_FALSE(home->recentSection()->isVisible());
}

TEST_F(RecentRowsTest, MoveToTrashAsksFirstAndKeepsTheEntryWhenTheMoveFails) {
  const QString path = file(QStringLiteral("Old Cut.qor"));
  recents.remember(path);
  showHome(rowsEnvironment());
  LaunchRecentRow* row = onlyRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->displayName(), QStringLiteral("Old Cut"));

  answer = false;  // "Cancel"
  row->confirmTrash();
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked.at(0), QStringLiteral("Move \u201COld Cut\u201D to Trash?"));
  EXPECT_EQ(asked.at(1),
            QStringLiteral("The project file goes to the Trash. Your footage is untouched."));
  EXPECT_TRUE(trashed.isEmpty());
  EXPECT_EQ(recents.entries().size(), 1);

  answer = true;
  trashFailure = QStringLiteral("No Trash on this volume.");
  row->confirmTrash();
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(recents.entries().size(), 1);  // kept: the file is still there
  ASSERT_TRUE(ui->importNotice().has_value());
  EXPECT_TRUE(ui->importNotice()->contains(QStringLiteral("No Trash on this volume.")));

  trashFailure = std::nullopt;
  row->confirmTrash();
  EXPECT_EQ(trashed, QStringList{RecentProjects::standardized(path)});
  EXPECT_TRUE(recents.entries().isEmpty());
}

TEST_F(RecentRowsTest, TheOpenProjectIsNeverMovedToTheTrash) {
  const QString path = project(QStringLiteral("Open Now.qor"));
  persistence->open(path);
  ASSERT_EQ(persistence->currentURL(), RecentProjects::standardized(path));
  showHome(rowsEnvironment());
  ui->setIsShowingProjects(true);
  LaunchRecentRow* row = onlyRow();
  ASSERT_NE(row, nullptr);
  answer = true;
  row->confirmTrash();
  EXPECT_TRUE(trashed.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(persistence->currentURL(), RecentProjects::standardized(path));
  EXPECT_EQ(recents.entries().size(), 1);
  ASSERT_TRUE(ui->importNotice().has_value());
  EXPECT_TRUE(ui->importNotice()->contains(QStringLiteral("is open")));
}

}  // namespace
