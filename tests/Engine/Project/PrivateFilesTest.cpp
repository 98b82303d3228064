// The autosave copy, untitled projects and their backups live in the data
// folder and are the user's alone: owner-only folders and files whatever the
// umask. A project saved elsewhere keeps the umask's modes.

#include "PersistenceFixture.h"

#include "Platform/AppPaths.h"

#include "support/TestSupport.h"

#include <QDirIterator>

using namespace ProjectFixtures;

TEST_F(PersistenceFixture, DataFolderWorkIsOwnerOnlyUnderTheUsualUmask) {
  const TestSupport::Umask usual(022);
  QDir(AppPaths::dataRoot()).removeRecursively();
  ProjectPersistence::Options o = options();
  o.dataRoot = AppPaths::dataRoot();
  controller = std::make_unique<ProjectPersistence>(store, o);
  const QString dataRoot = o.dataRoot;

  store.mutate([](ProjectState& s) { s.clips.append(videoClip(0, 1)); });
  controller->save();  // an untitled project in the data folder
  ASSERT_TRUE(controller->currentURL());
  const QString untitled = *controller->currentURL();
  edit("Second");
  controller->save();  // over it: the first bytes become a backup
  controller->autosave(true);
  settle();

  const QString elsewhere = root.path() + QStringLiteral("/Mine.qor");
  controller->saveTo(elsewhere);
  settle();

  const struct {
    const char* name;
    QString path;
    mode_t mode;
  } cases[] = {
      {"data folder", dataRoot, 0700},
      {"projects folder", dataRoot + "/projects", 0700},
      {"untitled project", untitled, 0600},
      {"autosave copy", dataRoot + "/autosave.qor", 0600},
      {"project saved elsewhere", elsewhere, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QFileInfo::exists(c.path)) << c.path.toStdString();
    EXPECT_EQ(TestSupport::fileMode(c.path), c.mode) << std::oct << TestSupport::fileMode(c.path);
  }

  // Every backup of the untitled project and every folder holding one.
  int backups = 0;
  QDirIterator it(dataRoot + "/projects", QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    SCOPED_TRACE(path.toStdString());
    const bool folder = QFileInfo(path).isDir();
    EXPECT_EQ(TestSupport::fileMode(path), folder ? 0700u : 0600u)
        << std::oct << TestSupport::fileMode(path);
    if (!folder && path.contains("/.qor-versions/")) ++backups;
  }
  EXPECT_GE(backups, 1) << "no backup was made";
}
