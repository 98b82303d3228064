#include "Design/QorButton.h"
#include "Design/QorFont.h"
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

// Both home menus build their rows into a child of the popover, which goes
// when the popover closes: every later opening (and a change while open)
// builds on the new popover only, whatever closed the last one.
TEST_F(MenusTest, EachMenuOpensAgainAfterAnyClose) {
  QWidget& shown = shownHost();
  recents.remember(project(QStringLiteral("Trip.qor")));
  auto* projects =
      new ProjectsMenu({*persistence, recents, [](const QString&) {},
                        [](const QString&) { return QtFuture::makeReadyFuture(QImage()); }},
                       &shown);
  auto* profile = new ProfileMenu(*ui, &account->account(), &shown);
  projects->move(10, 10);
  profile->move(300, 10);
  struct Menu {
    const char* name;
    QAbstractButton* trigger;
    std::function<HomePopover*()> popover;
    std::function<int()> rows;
  };
  const Menu menus[] = {
      {"projects", projects->trigger(), [=] { return projects->popover(); },
       [=] { return int(projects->menuRows().size() + projects->recentRows().size()); }},
      {"profile", profile, [=] { return profile->popover(); },
       [=] { return int(profile->rows().size()); }},
  };
  const struct {
    const char* name;
    std::function<void(const Menu&)> close;
  } closes[] = {
      {"Escape", [](const Menu& m) { QTest::keyClick(m.popover(), Qt::Key_Escape); }},
      // While a popup is open the press goes to it, wherever it is.
      {"a click outside",
       [](const Menu& m) { QTest::mouseClick(m.popover(), Qt::LeftButton, {}, QPoint(-20, -20)); }},
      {"dismissed", [](const Menu& m) { m.popover()->close(); }},
  };
  for (const Menu& m : menus) {
    for (const auto& c : closes) {
      SCOPED_TRACE(std::string(m.name) + ", closed by " + c.name);
      for (int opening = 0; opening < 2; ++opening) {
        QTest::mouseClick(m.trigger, Qt::LeftButton, {}, m.trigger->rect().center());
        ASSERT_TRUE(m.popover()) << "opening " << opening;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m.popover()));
        EXPECT_EQ(m.rows(), m.name == std::string("projects") ? 3 : 2);
        c.close(m);
        EXPECT_FALSE(m.popover());
        // What the closed popover left to the event loop goes now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
    }
  }
  // The list follows the recent projects while open, on the new popover.
  projects->trigger()->click();
  recents.remember(project(QStringLiteral("Pitch.qor")));
  EXPECT_EQ(projects->recentRows().size(), 2) << "the rows shown, not those on their way out";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(projects->recentRows().size(), 2);
  projects->dismiss();
}

// A dated copy's name is cut in its middle, so the time that tells two
// copies apart stays in sight.
TEST_F(MenusTest, ProjectsMenuShortensLongNamesInTheMiddle) {
  const QString dated =
      project(QStringLiteral("A long evening edit of the harbour \u2014 Dec 30 at 10.42 AM.qor"));
  const QString plain = project(QStringLiteral("Trip.qor"));
  recents.remember(dated);
  recents.remember(plain);
  auto* menu =
      new ProjectsMenu({*persistence, recents, [](const QString&) {},
                        [](const QString&) { return QtFuture::makeReadyFuture(QImage()); }},
                       &shownHost());
  menu->trigger()->click();
  const QList<ProjectsMenuRow*> rows = menu->recentRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.at(0)->shownName(), QStringLiteral("Trip"));
  const QString shown = rows.at(1)->shownName();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("A long"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("10.42 AM"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(QFontMetrics(QorFont::qorBody()).horizontalAdvance(shown),
            rows.at(1)->width() - (8 + 78 + 10) - 8);
}

}  // namespace
