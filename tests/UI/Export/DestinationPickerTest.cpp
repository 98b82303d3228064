#include "UI/Export/DestinationPicker.h"

#include "ExportFixture.h"

#include <QAction>
#include <QMenu>

namespace {

using namespace ExportTest;
using Entry = DestinationPicker::MenuEntry;
using Kind = DestinationPicker::MenuEntry::Kind;

struct Picker : ExportViews {
  QString home = QDir::homePath();
  QList<DestinationPicker::QuickPick> picks{{"Videos", home + "/Videos"},
                                            {"Desktop", home + "/Desktop"},
                                            {"Downloads", home + "/Downloads"},
                                            {"Documents", home + "/Documents"}};

  DestinationPicker* make(const QString& destination) {
    auto* picker = new DestinationPicker(destination, defaults, &window);
    picker->setQuickPicks(picks);
    picker->setGeometry(20, 20, 328, 34);
    picker->show();
    return picker;
  }

  // The menu a click opens, as entries read off its actions.
  static QList<Entry> shownMenu(DestinationPicker* picker) {
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(3, 3));
    QList<Entry> shown;
    if (!picker->menu()) return shown;
    for (QAction* a : picker->menu()->actions()) {
      if (a->isSeparator())
        shown.append({Kind::divider, {}, {}, false});
      else
        shown.append({a->text() == QStringLiteral("Other\u2026") ? Kind::other : Kind::folder,
                      a->text(),
                      {},
                      a->isChecked()});
    }
    picker->menu()->close();
    settle();
    return shown;
  }

  static QList<Entry> withoutFolders(QList<Entry> entries) {
    for (Entry& e : entries) e.folder.clear();
    return entries;
  }
};

TEST_F(Picker, MenuListsQuickPicksTheOddFolderAndOther) {
  const Entry divider{Kind::divider, {}, {}, false};
  const Entry other{Kind::other, "Other\u2026", {}, false};
  auto pick = [](const char* label, bool checked) {
    return Entry{Kind::folder, label, {}, checked};
  };
  const struct {
    const char* name;
    QString destination;
    QString closedText;
    QList<Entry> menu;
  } cases[] = {
      {"the Videos folder",
       home + "/Videos",
       "~/Videos",
       {pick("Videos", true), pick("Desktop", false), pick("Downloads", false),
        pick("Documents", false), divider, other}},
      {"Desktop written with a single-dot component",
       home + "/./Desktop",
       "~/./Desktop",
       {pick("Videos", false), pick("Desktop", true), pick("Downloads", false),
        pick("Documents", false), divider, other}},
      {"another volume",
       "/mnt/backup/exports",
       "/mnt/backup/exports",
       {pick("Videos", false), pick("Desktop", false), pick("Downloads", false),
        pick("Documents", false), pick("/mnt/backup/exports", true), divider, other}},
      {"inside home, outside the quick picks",
       home + "/work/renders",
       "~/work/renders",
       {pick("Videos", false), pick("Desktop", false), pick("Downloads", false),
        pick("Documents", false), pick("~/work/renders", true), divider, other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DestinationPicker* picker = make(c.destination);
    EXPECT_EQ(picker->shownPath(), c.closedText);
    EXPECT_EQ(picker->shownText(), c.closedText);
    EXPECT_EQ(withoutFolders(picker->menuEntries()), c.menu);
    EXPECT_EQ(shownMenu(picker), c.menu);
    delete picker;
  }
}

TEST_F(Picker, AQuickPickWithoutAFolderHasNoItem) {
  picks[2].folder.clear();  // no downloads folder on this desktop
  DestinationPicker* picker = make(home + "/Videos");
  QStringList labels;
  for (const Entry& e : picker->menuEntries()) labels << e.label;
  EXPECT_EQ(labels, (QStringList{"Videos", "Desktop", "Documents", "", "Other\u2026"}));
}

TEST_F(Picker, ChoosingFromTheMenuSetsTheDestinationAndRemembersIt) {
  DestinationPicker* picker = make("/mnt/backup/exports");
  QTest::mouseClick(picker, Qt::LeftButton);
  ASSERT_NE(picker->menu(), nullptr);
  QAction* desktop = picker->menu()->actions().at(1);
  ASSERT_EQ(desktop->text(), QStringLiteral("Desktop"));
  desktop->trigger();
  settle();
  EXPECT_EQ(picker->destination(), home + "/Desktop");
  EXPECT_EQ(defaults.string(DestinationPicker::kExportDirKey), home + "/Desktop");
  EXPECT_EQ(picker->shownPath(), QStringLiteral("~/Desktop"));
  // The odd folder is gone from the menu now that a quick pick is chosen.
  EXPECT_EQ(picker->menuEntries().size(), 6);
}

TEST_F(Picker, TheFolderChooserConfirmsOrChangesNothing) {
  const QString made = folder("made in the chooser");
  const struct {
    const char* name;
    std::optional<QString> answer;
    QString destination;
    QString stored;
  } cases[] = {
      {"cancelled", std::nullopt, "/mnt/backup/exports", ""},
      {"a new folder confirmed", made, made, made},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.remove(DestinationPicker::kExportDirKey);
    DestinationPicker* picker = make("/mnt/backup/exports");
    QString startedAt;
    picker->setFolderChooser([&](QWidget*, const QString& start) {
      startedAt = start;
      return c.answer;
    });
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_NE(picker->menu(), nullptr);
    QAction* other = picker->menu()->actions().last();
    ASSERT_EQ(other->text(), QStringLiteral("Other\u2026"));
    other->trigger();
    settle();  // the chooser runs once the menu has gone
    EXPECT_EQ(startedAt, QStringLiteral("/mnt/backup/exports"));
    EXPECT_EQ(picker->destination(), c.destination);
    EXPECT_EQ(defaults.string(DestinationPicker::kExportDirKey), c.stored);
    delete picker;
  }
}

TEST(PickerShortPath, OnlyALeadingHomeFolderBecomesTilde) {
  const struct {
    const char* name;
    QString path, shortened;
  } cases[] = {
      {"home itself", "/home/ana", "~"},
      {"inside home", "/home/ana/Videos/cuts", "~/Videos/cuts"},
      {"a sibling whose name starts like home", "/home/anabel/Videos", "/home/anabel/Videos"},
      {"home's path deeper in another volume", "/mnt/home/ana/x", "/mnt/home/ana/x"},
      {"outside home", "/srv/exports", "/srv/exports"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DestinationPicker::shortPath(c.path, "/home/ana"), c.shortened);
  }
}

TEST_F(Picker, ALongPathIsShortenedInTheMiddle) {
  const QString path =
      "/mnt/archive/projects/2026/client-work/spring-campaign/"
      "rough-cuts/second-pass/final-renders";
  DestinationPicker* picker = make(path);
  picker->resize(240, picker->height());
  const QString shown = picker->shownText();
  EXPECT_LT(shown.size(), path.size());
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/mnt/")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("final-renders")));
}

}  // namespace
