#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The sandbox is set up by the test main, after static initialisation.
QString dataRootPath() { return TestSupport::sandboxRoot() + QStringLiteral("/data/qor-video"); }

TEST(AppPaths, RootsLiveUnderTheXdgFolders) {
  EXPECT_EQ(AppPaths::dataRoot(), dataRootPath());
  EXPECT_EQ(AppPaths::configRoot(),
            TestSupport::sandboxRoot() + QStringLiteral("/config/qor-video"));
  EXPECT_TRUE(QFileInfo(AppPaths::configRoot()).isDir());
}

TEST(AppPaths, FoldersAreMadeOnDemand) {
  const QString root = dataRootPath();
  QDir(root).removeRecursively();
  ASSERT_FALSE(QFileInfo::exists(root));

  EXPECT_EQ(AppPaths::dataFolder(QStringLiteral("project-thumbs")),
            root + QStringLiteral("/project-thumbs"));
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/project-thumbs")).isDir());

  // A nested name makes every level.
  EXPECT_TRUE(QFileInfo(AppPaths::dataFolder(QStringLiteral("models/siglip2-v1"))).isDir());
}

TEST(AppPaths, DataFileMakesItsFolderButNotTheFile) {
  const QString root = dataRootPath();
  // Neither file is there before (other tests of the process write them).
  QFile::remove(root + QStringLiteral("/web-motion/framing.json"));
  QFile::remove(root + QStringLiteral("/autosave.qor"));
  const QString path = AppPaths::dataFile(QStringLiteral("web-motion/framing.json"));
  EXPECT_EQ(path, root + QStringLiteral("/web-motion/framing.json"));
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/web-motion")).isDir());
  EXPECT_FALSE(QFileInfo::exists(path));

  EXPECT_EQ(AppPaths::dataFile(QStringLiteral("autosave.qor")),
            root + QStringLiteral("/autosave.qor"));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/autosave.qor")));
}

TEST(AppPaths, DataAndSettingsAreOwnerOnlyUnderTheUsualUmask) {
  const TestSupport::Umask usual(022);
  const QString root = dataRootPath();
  QDir(root).removeRecursively();
  const QString config = TestSupport::sandboxRoot() + QStringLiteral("/config/qor-video");
  QDir(config).removeRecursively();
  // An older run left the settings folder with the umask's mode.
  ASSERT_TRUE(QDir().mkpath(config));
  ASSERT_EQ(TestSupport::fileMode(config), 0755u);

  const QString luts = AppPaths::dataFolder(QStringLiteral("luts/nested"));
  const QString file = AppPaths::dataFile(QStringLiteral("web-motion/framing.json"));
  ASSERT_TRUE(AtomicFile::write(file, "{}").ok());
  AppPaths::configRoot();
  QTemporaryDir elsewhere;
  const QString mine = elsewhere.filePath(QStringLiteral("mine/Trip.qor"));
  ASSERT_TRUE(AppPaths::makeFolder(QFileInfo(mine).absolutePath()));
  ASSERT_TRUE(AtomicFile::write(mine, "{}").ok());

  const struct {
    const char* name;
    QString path;
    mode_t mode;
  } cases[] = {
      {"data root", root, 0700},
      {"data folder", root + QStringLiteral("/luts"), 0700},
      {"nested data folder", luts, 0700},
      {"a file's folder", root + QStringLiteral("/web-motion"), 0700},
      {"a file in the data folder", file, 0600},
      {"settings folder made open before", config, 0700},
      {"a folder elsewhere", QFileInfo(mine).absolutePath(), 0755},
      {"a file elsewhere", mine, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TestSupport::fileMode(c.path), c.mode) << std::oct << TestSupport::fileMode(c.path);
  }
  EXPECT_TRUE(AppPaths::isPrivate(root + QStringLiteral("/x/../autosave.qor")));
  EXPECT_FALSE(AppPaths::isPrivate(root + QStringLiteral("-other/autosave.qor")));
  EXPECT_FALSE(AppPaths::isPrivate(mine));
}

}  // namespace
