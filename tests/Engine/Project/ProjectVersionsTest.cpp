#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectVersions.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>
#include <cerrno>
#include <cstdio>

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
  static QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

  // Without a sink the line is part of the program's standard output.
  Log::setSink(nullptr);
  std::fflush(nullptr);
  QTemporaryFile out, err;
  ASSERT_TRUE(out.open() && err.open());
  const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
  ::dup2(out.handle(), STDOUT_FILENO);
  ::dup2(err.handle(), STDERR_FILENO);
  advance(31);
  save("newer");
  std::fflush(nullptr);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  QFile printed(out.fileName()), errors(err.fileName());
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly) && errors.open(QIODevice::ReadOnly));
  EXPECT_TRUE(printed.readAll().startsWith("qor: could not keep a version of Trip.qor: "));
  EXPECT_EQ(errors.readAll(), QByteArray());
}

// A disk with `room` bytes for the project file and its backups. A write
// fails with ENOSPC unless its bytes fit beside the project file and the
// backups already there (an atomic replacement writes the whole new copy
// before the old one goes).
TEST_F(VersionsFixture, ASaveThatFitsOnlyWithoutItsBackupGivesTheBackupUp) {
  const QByteArray old(100, 'a');
  struct Case {
    const char* name;
    qint64 room;
    QByteArray replacement;
    int injected;  // an error for every write of the project file; 0 for the room rule
    bool saved;
    bool backupKept;
    int projectWrites;
  };
  const Case cases[] = {
      {"room for the file and a backup", 300, QByteArray(100, 'b'), 0, true, true, 1},
      {"room for the file only", 250, QByteArray(100, 'b'), 0, true, false, 2},
      {"room for neither", 220, QByteArray(160, 'b'), 0, false, false, 2},
      {"no room even for the backup", 150, QByteArray(100, 'b'), 0, false, false, 1},
      {"another failure keeps the backup", 1000, QByteArray(100, 'b'), EIO, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root.path() + QStringLiteral("/.qor-versions")).removeRecursively();
    QFile::remove(file);
    ProjectVersions fresh{[this] { return now; }};
    ProjectFile::writeBytes(old, file, fresh);
    logged.clear();
    const QString folder = ProjectVersions::folderFor(file);
    int projectWrites = 0;
    FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
      if (path == file) ++projectWrites;
      if (path == file && c.injected)
        return DiskGuard::SystemError{c.injected, FileWrites::describe(c.injected)};
      qint64 used = QFileInfo(file).size();
      for (const QFileInfo& b : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        used += b.size();
      const qint64 need = path == file ? c.replacement.size() : QFileInfo(file).size();
      if (need > c.room - used) return DiskGuard::SystemError{ENOSPC, FileWrites::describe(ENOSPC)};
      return std::nullopt;
    });
    std::optional<int> thrown;
    try {
      ProjectFile::writeBytes(c.replacement, file, fresh);
    } catch (const ProjectFile::Error& e) {
      thrown = e.code;
    }
    FileWrites::setFaultHook({});

    EXPECT_EQ(projectWrites, c.projectWrites);
    if (c.saved) {
      EXPECT_FALSE(thrown);
      EXPECT_EQ(fileBytes(file), c.replacement);
    } else {
      EXPECT_EQ(thrown, c.injected ? c.injected : ENOSPC);
      EXPECT_EQ(fileBytes(file), old);  // unchanged
    }
    EXPECT_EQ(backups(), c.backupKept ? QStringList{"2025-03-07T14-05-09Z.qor"} : QStringList{});
    if (c.backupKept) {
      EXPECT_EQ(backup("2025-03-07T14-05-09Z.qor"), old);
    }
    // A backup given up or never written is said once; a kept one silently.
    EXPECT_EQ(logged.size(), c.backupKept ? 0 : 1) << logged.join('\n').toStdString();
    for (const QString& line : std::as_const(logged))
      EXPECT_EQ(line, QStringLiteral("qor: could not keep a version of Trip.qor: ") +
                          FileWrites::describe(ENOSPC));
  }
}
