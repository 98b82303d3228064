#include "Platform/AtomicFile.h"

#include "Platform/FileSystem.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

using AtomicFile::FailureCause;

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class AtomicFileTest : public ::testing::Test {
 protected:
  QString at(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(AtomicFileTest, WritesNewFilesAndReplacesOldOnesLeavingNothingElse) {
  const QByteArray doc = R"({"version": 1, "state": {}})";
  AtomicFile::Result r = AtomicFile::write(at(QStringLiteral("autosave.qor")), doc);
  ASSERT_TRUE(r.ok()) << r.errorText.toStdString();
  EXPECT_EQ(contents(at(QStringLiteral("autosave.qor"))), doc);

  r = AtomicFile::write(at(QStringLiteral("autosave.qor")), QByteArray());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(QFileInfo(at(QStringLiteral("autosave.qor"))).size(), 0);
  EXPECT_EQ(entries(dir_.path()), QStringList{QStringLiteral("autosave.qor")});
}

TEST_F(AtomicFileTest, PermissionsAreKeptOrMadeOwnerOnly) {
  const QString kept = at(QStringLiteral("kept.json"));
  put(kept, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
  ASSERT_TRUE(AtomicFile::write(kept, "new").ok());

  const QString secret = at(QStringLiteral("youtube.txt"));
  ASSERT_TRUE(AtomicFile::write(secret, "# Netscape HTTP Cookie File\n", {.ownerOnly = true}).ok());

  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, ASymbolicLinkIsFollowedOnlyWhereTheCallerSaysSo) {
  put(at(QStringLiteral("real.json")), "old");
  ASSERT_TRUE(QFile::link(at(QStringLiteral("real.json")), at(QStringLiteral("link.json"))));
  ASSERT_TRUE(AtomicFile::write(at(QStringLiteral("link.json")), "new", {.followLink = true}).ok());
  EXPECT_TRUE(QFileInfo(at(QStringLiteral("link.json"))).isSymLink());
  EXPECT_EQ(contents(at(QStringLiteral("real.json"))), "new");
}

// A write refuses a link planted at its name unless told otherwise: the
// file the link points to is neither read nor replaced, and the link stays
// as it was.
TEST_F(AtomicFileTest, ALinkIsRefusedByDefault) {
  put(at(QStringLiteral("victim")), "the user's own file");
  ASSERT_TRUE(QFile::link(at(QStringLiteral("victim")), at(QStringLiteral("youtube.txt"))));
  ASSERT_TRUE(QFile::link(at(QStringLiteral("nowhere")), at(QStringLiteral("dangling.txt"))));
  for (const char* name : {"youtube.txt", "dangling.txt"}) {
    SCOPED_TRACE(name);
    const AtomicFile::Result r = AtomicFile::write(at(QString::fromLatin1(name)), "SID\tsecret");
    EXPECT_EQ(r.cause, FailureCause::Other);
    EXPECT_EQ(r.errorText,
              QStringLiteral("Couldn't save \"%1\": a link stands at its name.").arg(name));
    EXPECT_TRUE(QFileInfo(at(QString::fromLatin1(name))).isSymLink());
  }
  EXPECT_EQ(contents(at(QStringLiteral("victim"))), "the user's own file");
  EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("nowhere"))));
  // (A dangling link is not listed.)
  EXPECT_EQ(entries(dir_.path()),
            (QStringList{QStringLiteral("victim"), QStringLiteral("youtube.txt")}));
}

// While a write runs its bytes sit in a hidden, locked temporary file
// beside the target; what a killed write left there goes at the folder's
// first write of the next process: only unlocked temporaries of this user
// from before this process, never a live write's, a link, or another name.
TEST_F(AtomicFileTest, TemporariesAKilledWriteLeftGoAtTheFolderFirstWrite) {
  auto plant = [&](const QString& name, const QByteArray& bytes) {
    put(at(name), bytes);
    const struct timespec old = {time_t(QDateTime::currentSecsSinceEpoch() - 3600), 0};
    const struct timespec times[2] = {old, old};
    EXPECT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(at(name)).constData(), times, AT_SYMLINK_NOFOLLOW),
        0);
    return at(name);
  };
  const QString killed = plant(QStringLiteral(".qor-save-Ab3dE6-youtube.txt"), "SID\tsecret\n");
  const QString held = plant(QStringLiteral(".qor-save-Held01-project.qor"), "live write");
  const auto lock = FileSystem::FileLock::tryExclusive(held);
  ASSERT_TRUE(lock);
  const QString fresh = at(QStringLiteral(".qor-save-Fresh1-notes.json"));
  put(fresh, "another process's write, just begun");
  const QString other = plant(QStringLiteral(".qor-save-x"), "not a temporary's name");
  const QString mine = plant(QStringLiteral("youtube.txt"), "a kept file");
  ASSERT_TRUE(QFile::link(mine, at(QStringLiteral(".qor-save-Link01-youtube.txt"))));

  QStringList whileWriting;
  bool lockedWhileWriting = false;
  const AtomicFile::Result r = AtomicFile::writeWith(
      at(QStringLiteral("autosave.qor")), [&](const AtomicFile::Writer& write) {
        const bool ok = write("document");
        whileWriting = entries(dir_.path());
        for (const QString& e : whileWriting)
          if (AtomicFile::isTemporaryName(e) && !QFileInfo(at(e)).isSymLink() && at(e) != held &&
              at(e) != fresh)
            lockedWhileWriting = !FileSystem::FileLock::tryExclusive(at(e));
        return ok;
      });
  ASSERT_TRUE(r.ok()) << r.errorText.toStdString();
  EXPECT_TRUE(lockedWhileWriting) << whileWriting.join(u' ').toStdString();
  EXPECT_FALSE(QFileInfo::exists(killed));
  EXPECT_EQ(
      entries(dir_.path()),
      (QStringList{QStringLiteral(".qor-save-Fresh1-notes.json"),
                   QStringLiteral(".qor-save-Held01-project.qor"),
                   QStringLiteral(".qor-save-Link01-youtube.txt"), QStringLiteral(".qor-save-x"),
                   QStringLiteral("autosave.qor"), QStringLiteral("youtube.txt")}));
  EXPECT_EQ(contents(mine), "a kept file");
  EXPECT_EQ(contents(other), "not a temporary's name");
}

TEST_F(AtomicFileTest, FailuresNameTheFileAndKeepWhatWasThere) {
  put(at(QStringLiteral("plain")), "a regular file");
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
  struct Case {
    const char* name;
    QString path;
    int errorNumber;
    QString text;
  };
  const Case cases[] = {
      {"folder is a file", at(QStringLiteral("plain/project.qor")), ENOTDIR,
       QStringLiteral("Couldn't save \"project.qor\": not a directory.")},
      {"folder missing", at(QStringLiteral("gone/project.qor")), ENOENT,
       QStringLiteral("Couldn't save \"project.qor\": no such file or directory.")},
      {"target is a folder", at(QStringLiteral("folder")), 0,
       QStringLiteral("Couldn't save \"folder\": it is not a regular file.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AtomicFile::Result r = AtomicFile::write(c.path, "data");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.cause, FailureCause::Other);
    EXPECT_EQ(r.errorNumber, c.errorNumber);
    EXPECT_EQ(r.errorText, c.text);
  }
  EXPECT_EQ(contents(at(QStringLiteral("plain"))), "a regular file");
  EXPECT_TRUE(QFileInfo(at(QStringLiteral("folder"))).isDir());
  EXPECT_EQ(entries(dir_.path()), (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
}

TEST_F(AtomicFileTest, ASpecialFileIsNeverReplaced) {
  // A rename would put a regular file in place of the pipe (or a device).
  const QString pipe = at(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const AtomicFile::Result r = AtomicFile::write(pipe, "x");
  EXPECT_EQ(r.cause, FailureCause::Other);
  EXPECT_EQ(r.errorText, QStringLiteral("Couldn't save \"pipe\": it is not a regular file."));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(AtomicFileTest, AReadOnlyFolderIsNotWritableAndKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions don't stop root";
  const QString path = at(QStringLiteral("project.qor"));
  put(path, "version one");
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0555), 0);
  const AtomicFile::Result r = AtomicFile::write(path, "version two");
  ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);

  EXPECT_EQ(r.cause, FailureCause::NotWritable);
  EXPECT_EQ(r.errorNumber, EACCES);
  EXPECT_EQ(r.errorText,
            QStringLiteral("Couldn't save \"project.qor\": the folder can't be written to."));
  EXPECT_EQ(contents(path), "version one");
}

// A write that fails half-way (here: past the process's file-size limit,
// which fails like a full disk does, at write time) keeps the old file whole
// and leaves no temporary file behind.
TEST_F(AtomicFileTest, AWriteThatFailsMidwayKeepsTheOldFileWhole) {
  const QString path = at(QStringLiteral("project.qor"));
  const QByteArray old(100 * 1024, 'o');
  put(path, old);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const AtomicFile::Result r = AtomicFile::write(path, QByteArray(1024 * 1024, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.errorNumber, EFBIG);
  EXPECT_TRUE(r.errorText.startsWith(QStringLiteral("Couldn't save \"project.qor\": ")))
      << r.errorText.toStdString();
  EXPECT_EQ(contents(path), old);
  EXPECT_EQ(entries(dir_.path()), QStringList{QStringLiteral("project.qor")});
}

// A full disk (FullDisk), with a small target already there. Writes small
// enough to sit in Qt's write buffer fail only when that buffer is flushed;
// each must be refused and leave the target as it was.
TEST_F(AtomicFileTest, WritesOntoAFullDiskAreRefusedAndKeepTheOldFile) {
  const QString target = at(QStringLiteral("notes.json"));
  const QByteArray old = "fifteen bytes!\n";
  struct Outcome {
    qsizetype size = 0;
    AtomicFile::Result result;
    QByteArray after;
    QStringList entries;
  };
  QList<Outcome> outcomes;
  const QString skipped = FullDisk::run(
      dir_.path(), [&] { put(target, old); },
      [&] {
        for (const qsizetype size : {qsizetype(100), qsizetype(5000), qsizetype(20000)}) {
          Outcome o;
          o.size = size;
          o.result = AtomicFile::write(target, QByteArray(size, 'n'));
          o.after = contents(target);
          o.entries = entries(dir_.path());
          outcomes.append(o);
        }
      });
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();

  ASSERT_EQ(outcomes.size(), 3);
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.size);
    EXPECT_EQ(o.result.cause, FailureCause::DiskFull);
    EXPECT_EQ(o.result.errorText,
              QStringLiteral("Couldn't save \"notes.json\": the disk is full."));
    EXPECT_EQ(o.after, old);
    EXPECT_EQ(o.entries, (QStringList{QStringLiteral("filler"), QStringLiteral("notes.json")}));
  }
}

TEST(AtomicFileCause, ErrnoValuesMapToTheirCause) {
  const std::pair<int, FailureCause> cases[] = {
      {0, FailureCause::None},
      {ENOSPC, FailureCause::DiskFull},
      {EDQUOT, FailureCause::DiskFull},
      {EACCES, FailureCause::NotWritable},
      {EPERM, FailureCause::NotWritable},
      {EROFS, FailureCause::NotWritable},
      {EIO, FailureCause::Other},
      {ENOENT, FailureCause::Other},
      {EFBIG, FailureCause::Other},
  };
  for (const auto& [errorNumber, cause] : cases) {
    SCOPED_TRACE(errorNumber);
    EXPECT_EQ(AtomicFile::causeOf(errorNumber), cause);
  }
}

}  // namespace
