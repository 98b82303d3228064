#include "Design/QorButton.h"
#include "UI/Common/HomePopover.h"
#include "UI/Home/MenuRow.h"
#include "UI/Home/ProfileMenu.h"
#include "UI/Home/ProjectsMenu.h"

#include "HomeFixture.h"

namespace {

struct MenusTest : HomeFixture {
  std::unique_ptr<QWidget> host;

  QWidget& shownHost() {
    host = std::make_unique<QWidget>();
    host->resize(400, 300);
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    return *host;
  }
  void TearDown() override {
    host.reset();
    HomeFixture::TearDown();
  }
  static QStringList titles(const QList<MenuRow*>& rows) {
    QStringList out;
    for (MenuRow* r : rows) out << r->title();
    return out;
  }
};

TEST_F(MenusTest, ProjectsMenuListsRecentsAfterPruning) {
  ProjectsMenu* menu =
      new ProjectsMenu({*persistence, recents, [](const QString&) {},
                        [](const QString&) { return QtFuture::makeReadyFuture(QImage()); }},
                       &shownHost());
  // Empty list: the two top rows only.
  menu->trigger()->click();
  ASSERT_TRUE(menu->isPresented());
  EXPECT_EQ(titles(menu->menuRows()), (QStringList{"New project", "Open…"}));
  EXPECT_TRUE(menu->recentRows().isEmpty());
  EXPECT_EQ(menu->popover()->findChild<QWidget*>(QStringLiteral("recentHeading")), nullptr);
  menu->dismiss();
  EXPECT_FALSE(menu->isPresented());

  // A deleted file is pruned before the popover opens; the open project is
  // drawn in the accent colour.
  const QString gone = file(QStringLiteral("Gone.qor"));
  const QString open = project(QStringLiteral("Open.qor"));
  const QString other = project(QStringLiteral("Other.qor"));
  recents.remember(gone);
  persistence->open(open);
  recents.remember(other);
  QFile::remove(gone);
  menu->trigger()->click();
  const QList<ProjectsMenuRow*> rows = menu->recentRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(recents.entries().size(), 2);
  EXPECT_FALSE(rows.at(0)->isOpenProject());
  EXPECT_TRUE(rows.at(1)->isOpenProject());

  // A row closes the popover, then opens its project.
  QTest::mouseClick(rows.at(0), Qt::LeftButton, {}, rows.at(0)->rect().center());
  EXPECT_FALSE(menu->isPresented());
  EXPECT_EQ(persistence->currentURL(), RecentProjects::standardized(other));

  // "New project" closes, then starts a new document (no project is open after).
  menu->trigger()->click();
  MenuRow* newRow = menu->menuRows().first();
  QTest::mouseClick(newRow, Qt::LeftButton, {}, newRow->rect().center());
  EXPECT_FALSE(menu->isPresented());
  EXPECT_FALSE(persistence->currentURL().has_value());
}

TEST_F(MenusTest, ProfileMenuSignedOut) {
  auto* menu = new ProfileMenu(*ui, &account->account(), &shownHost());
  EXPECT_EQ(menu->initial(), QString());
  EXPECT_EQ(menu->toolTip(), QStringLiteral("Sign in"));
  menu->click();
  ASSERT_TRUE(menu->isPresented());
  EXPECT_EQ(titles(menu->rows()), (QStringList{"Continue with Google", "Settings"}));
  EXPECT_EQ(menu->emailHeader(), nullptr);
  MenuRow* settings = menu->rows().last();
  QTest::mouseClick(settings, Qt::LeftButton, {}, settings->rect().center());
  EXPECT_FALSE(menu->isPresented());
  EXPECT_TRUE(ui->isShowingSettings());
}

TEST_F(MenusTest, ProfileMenuSignedInShowsTheLetterAndSignsOut) {
  const struct {
    const char* name;
    QString email;
    QString initial;
    QString tooltip;
  } cases[] = {
      {"lower-case address", QStringLiteral("maya@example.com"), QStringLiteral("M"),
       QStringLiteral("maya@example.com")},
      {"empty address", QString(), QString(), QStringLiteral("Account")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorAccountSession session = AgentTestSupport::session();
    session.email = c.email;
    AgentTestSupport::TestAccount signedIn(session);
    auto* menu = new ProfileMenu(*ui, &signedIn.account(), &shownHost());
    EXPECT_EQ(menu->initial(), c.initial);
    EXPECT_EQ(menu->toolTip(), c.tooltip);
    menu->click();
    ASSERT_TRUE(menu->isPresented());
    EXPECT_EQ(titles(menu->rows()), (QStringList{"Settings", "Sign out"}));
    ASSERT_NE(menu->emailHeader(), nullptr);
    MenuRow* signOut = menu->rows().last();
    QTest::mouseClick(signOut, Qt::LeftButton, {}, signOut->rect().center());
    EXPECT_FALSE(menu->isPresented());
    EXPECT_FALSE(signedIn.account().session().has_value());
    EXPECT_EQ(menu->initial(), QString());
    EXPECT_EQ(menu->toolTip(), QStringLiteral("Sign in"));
    host.reset();
  }
}

}  // namespace
