// Whole-file reads: regular files only, never past the caller's bound.

#include "Platform/FileRead.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(FileRead, ReadsRegularFilesWithinTheBoundAndRefusesEverythingElse) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Trip.qor"));
  put(file, "0123456789");
  put(dir.filePath(QStringLiteral("empty")), {});
  ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link"))));
  // A named pipe with no writer: opening it for reading would wait forever
  // unless the reader refuses it first.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);

  struct Case {
    const char* name;
    QString path;
    qint64 bound;
    QByteArray bytes;  // when read
    int errorNumber;   // when refused; -1 for none
  };
  const Case cases[] = {
      {"regular file", file, 1024, "0123456789", -1},
      {"exactly at the bound", file, 10, "0123456789", -1},
      {"one byte over the bound", file, 9, {}, EFBIG},
      {"empty file", dir.filePath(QStringLiteral("empty")), 0, {}, -1},
      {"symbolic link to a file", dir.filePath(QStringLiteral("link")), 1024, "0123456789", -1},
      {"missing", dir.filePath(QStringLiteral("gone.qor")), 1024, {}, ENOENT},
      {"folder", dir.path(), 1024, {}, EISDIR},
      {"named pipe", dir.filePath(QStringLiteral("pipe")), 1024, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileRead::Result r = FileRead::readAll(c.path, c.bound);
    if (c.errorNumber < 0) {
      EXPECT_TRUE(r.ok()) << r.errorText.toStdString();
      EXPECT_EQ(r.bytes, c.bytes);
    } else {
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(r.errorNumber, c.errorNumber);
      EXPECT_FALSE(r.errorText.isEmpty());
      EXPECT_TRUE(r.bytes.isEmpty());
    }
  }
}

TEST(FileRead, AnUnreadableFileReportsTheSystemError) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions don't stop root";
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("locked.qor"));
  put(file, "secret");
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
  const FileRead::Result r = FileRead::readAll(file, 1024);
  EXPECT_EQ(r.errorNumber, EACCES);
  EXPECT_TRUE(r.bytes.isEmpty());
}

}  // namespace
