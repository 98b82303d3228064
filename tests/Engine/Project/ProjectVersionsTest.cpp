#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectVersions.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A project file in a fresh folder, saved through a ProjectVersions whose
// clock the test moves by hand.
struct VersionsFixture : ::testing::Test {
  QTemporaryDir root;
  QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::UTC);
  ProjectVersions versions{[this] { return now; }};
  QString file = root.path() + QStringLiteral("/Trip.qor");
  QStringList logged;

  void SetUp() override {
    Log::setSink([this](const QString& line) { logged << line; });
  }
  void TearDown() override { Log::setSink(nullptr); }

  void save(const QByteArray& bytes) { ProjectFile::writeBytes(bytes, file, versions); }
  void advance(int seconds) { now = now.addSecs(seconds); }
  QStringList backups() const {
    return QDir(root.path() + QStringLiteral("/.qor-versions/Trip"))
        .entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  QByteArray backup(const QString& name) const {
    QFile f(root.path() + QStringLiteral("/.qor-versions/Trip/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

}  // namespace

TEST_F(VersionsFixture, FirstSaveAndUnchangedBytesKeepNothing) {
  save("one");
  save("one");
  EXPECT_TRUE(backups().isEmpty());
  EXPECT_TRUE(logged.isEmpty());
}

TEST_F(VersionsFixture, AtMostOneBackupPer30Seconds) {
  save("v0");
  save("v1");  // 0 s: keeps v0
  advance(10);
  save("v2");  // 10 s: too soon
  advance(21);
  save("v3");  // 31 s after the first backup: keeps v2
  EXPECT_EQ(backups(), (QStringList{"2025-03-07T14-05-09Z.qor", "2025-03-07T14-05-40Z.qor"}));
  EXPECT_EQ(backup("2025-03-07T14-05-09Z.qor"), "v0");
  EXPECT_EQ(backup("2025-03-07T14-05-40Z.qor"), "v2");
}

TEST_F(VersionsFixture, ShrinkingBelowThreeQuartersAlwaysBacksUp) {
  save(QByteArray(100, 'a'));
  save(QByteArray(100, 'b'));  // ordinary backup of the a's
  advance(1);
  save(QByteArray(75, 'c'));  // exactly 3/4: ordinary, and too soon
  save(QByteArray(56, 'd'));  // under 3/4 of 75: shrank, despite the interval
  EXPECT_EQ(backups(),
            (QStringList{"2025-03-07T14-05-09Z.qor", "2025-03-07T14-05-10Z-shrank.qor"}));
  EXPECT_EQ(backup("2025-03-07T14-05-10Z-shrank.qor"), QByteArray(75, 'c'));
}

TEST_F(VersionsFixture, BackupsInTheSameSecondGetDistinctNames) {
  save(QByteArray(400, 'a'));
  save(QByteArray(200, 'b'));
  save(QByteArray(100, 'c'));
  save(QByteArray(50, 'd'));
  const QStringList names = backups();
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names,
            (QStringList{"2025-03-07T14-05-09Z-shrank.qor", "2025-03-07T14-05-09Z_2-shrank.qor",
                         "2025-03-07T14-05-09Z_3-shrank.qor"}));
  EXPECT_EQ(backup(names[0]), QByteArray(400, 'a'));
  EXPECT_EQ(backup(names[2]), QByteArray(100, 'c'));
}

TEST_F(VersionsFixture, FolderKeepsTheNewestTwentyAndIgnoresOtherFiles) {
  save("start");
  const QString folder = ProjectVersions::folderFor(file);
  QDir().mkpath(folder);
  QFile note(folder + QStringLiteral("/notes.txt"));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.close();
  for (int i = 0; i < 21; ++i) {
    advance(31);
    save(QByteArray("edit ") + QByteArray::number(i));
  }
  QStringList names = backups();
  EXPECT_TRUE(names.removeOne(QStringLiteral("notes.txt")));
  ASSERT_EQ(names.size(), 20);
  EXPECT_EQ(backup(names.first()), "edit 0");  // "start" was the oldest and went
  EXPECT_EQ(backup(names.last()), "edit 19");
}

TEST_F(VersionsFixture, UnusableBackupsFolderStillSavesAndSaysSo) {
  save("old");
  QFile blocker(root.path() + QStringLiteral("/.qor-versions"));  // a file where the folder belongs
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  save("new");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "new");
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].startsWith(QStringLiteral("qor: could not keep a version of Trip.qor: ")))
      << logged[0].toStdString();
}
