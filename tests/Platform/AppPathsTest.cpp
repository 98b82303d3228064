#include "Platform/AppPaths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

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
  const QString path = AppPaths::dataFile(QStringLiteral("web-motion/framing.json"));
  EXPECT_EQ(path, root + QStringLiteral("/web-motion/framing.json"));
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/web-motion")).isDir());
  EXPECT_FALSE(QFileInfo::exists(path));

  EXPECT_EQ(AppPaths::dataFile(QStringLiteral("autosave.qor")),
            root + QStringLiteral("/autosave.qor"));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/autosave.qor")));
}

}  // namespace
