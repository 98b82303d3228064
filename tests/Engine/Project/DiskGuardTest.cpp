#include "Engine/Project/DiskGuard.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>
#include <cerrno>

using DiskGuard::Failure;

namespace {

DiskGuard::Probe probeWith(std::optional<qint64> free,
                           std::optional<DiskGuard::SystemError> writeError = std::nullopt) {
  DiskGuard::Probe probe;
  probe.available = [free](const QString&) { return free; };
  probe.write = [writeError](const QString& path, const QByteArray& bytes) {
    if (writeError) return writeError;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return std::optional<DiskGuard::SystemError>{};
  };
  return probe;
}

Failure thrownBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "no DiskGuard::Failure thrown";
  return {};
}

}  // namespace

TEST(DiskGuard, EnsureWritableCreatesMissingFoldersAndLeavesNoProbe) {
  QTemporaryDir root;
  const QString folder = root.path() + QStringLiteral("/a/b/c");
  EXPECT_NO_THROW(DiskGuard::ensureWritable(folder, 10, probeWith(std::nullopt)));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.qor-write-probe")));
  // The real probe write too.
  EXPECT_NO_THROW(DiskGuard::ensureWritable(folder, 0, probeWith(std::nullopt, std::nullopt)));
  DiskGuard::Probe realWrite;
  realWrite.available = [](const QString&) { return std::optional<qint64>{}; };
  EXPECT_NO_THROW(DiskGuard::ensureWritable(folder, 0, realWrite));
  EXPECT_TRUE(
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(DiskGuard, FreeSpaceMustCoverNeedPlusMargin) {
  QTemporaryDir root;
  const qint64 margin = DiskGuard::kSafetyMargin;
  EXPECT_NO_THROW(DiskGuard::ensureWritable(root.path(), 1000, probeWith(1000 + margin)));
  EXPECT_EQ(
      thrownBy([&] { DiskGuard::ensureWritable(root.path(), 1000, probeWith(999 + margin)); }),
      Failure::outOfSpace(999 + margin, 1000 + margin));
  // A need of 0 still requires the margin.
  EXPECT_EQ(thrownBy([&] { DiskGuard::ensureWritable(root.path(), 0, probeWith(margin - 1)); }),
            Failure::outOfSpace(margin - 1, margin));
}

TEST(DiskGuard, RefusedProbeWritesAreTranslated) {
  QTemporaryDir root;
  const QString folder = QDir::cleanPath(root.path());
  // Unknown free space: only the probe decides.
  const Failure denied = thrownBy([&] {
    DiskGuard::ensureWritable(
        folder, 5, probeWith(std::nullopt, DiskGuard::SystemError{EACCES, "Permission denied"}));
  });
  EXPECT_EQ(denied, Failure::notWritable(folder, QStringLiteral("Permission denied")));

  const Failure full = thrownBy([&] {
    DiskGuard::ensureWritable(folder, 5'000'000,
                              probeWith(std::nullopt, DiskGuard::SystemError{ENOSPC, "No space"}));
  });
  EXPECT_EQ(full.kind, Failure::Kind::outOfSpace);
  EXPECT_EQ(full.needed, DiskGuard::kSafetyMargin);

  const Failure other = thrownBy([&] {
    DiskGuard::ensureWritable(folder, 5,
                              probeWith(std::nullopt, DiskGuard::SystemError{EIO, "I/O error"}));
  });
  EXPECT_EQ(other, Failure::notWritable(folder, QStringLiteral("I/O error")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.qor-write-probe")));
}

TEST(DiskGuard, RealReadOnlyFolderIsNotWritable) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  QTemporaryDir root;
  const QString folder = QDir::cleanPath(root.path()) + QStringLiteral("/locked");
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  DiskGuard::Probe unknownFree;
  unknownFree.available = [](const QString&) { return std::optional<qint64>{}; };
  const Failure f = thrownBy([&] { DiskGuard::ensureWritable(folder, 0, unknownFree); });
  EXPECT_EQ(f.kind, Failure::Kind::notWritable);
  EXPECT_EQ(f.path, folder);
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DiskGuard, TranslateClassifiesLinuxErrors) {
  struct Case {
    const char* name;
    int code;
    std::optional<Failure::Kind> kind;
  };
  const Case cases[] = {
      {"ENOSPC", ENOSPC, Failure::Kind::outOfSpace},
      {"EDQUOT", EDQUOT, Failure::Kind::outOfSpace},
      {"EACCES", EACCES, Failure::Kind::notWritable},
      {"EPERM", EPERM, Failure::Kind::notWritable},
      {"EROFS", EROFS, Failure::Kind::notWritable},
      {"ECONNREFUSED", ECONNREFUSED, std::nullopt},
      {"no errno", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = DiskGuard::translate({c.code, QStringLiteral("reason")});
    ASSERT_EQ(f.has_value(), c.kind.has_value());
    if (!f) continue;
    EXPECT_EQ(f->kind, *c.kind);
    if (f->kind == Failure::Kind::notWritable) {
      EXPECT_EQ(f->path, QStringLiteral("that location"));
      EXPECT_EQ(f->reason, QStringLiteral("reason"));
    } else {
      EXPECT_EQ(f->free, 0);
      EXPECT_EQ(f->needed, DiskGuard::kSafetyMargin);
    }
  }
  const auto withFile = DiskGuard::translate({EROFS, QStringLiteral("Read-only file system")},
                                             QStringLiteral("/media/usb/Films/Trip.qor"));
  ASSERT_TRUE(withFile);
  EXPECT_EQ(withFile->path, QStringLiteral("/media/usb/Films"));
}

TEST(DiskGuard, MessagesGiveLinuxAdvice) {
  EXPECT_EQ(
      Failure::notWritable(QStringLiteral("/home/a/Films"), QStringLiteral("Permission denied"))
          .message(),
      QStringLiteral(
          "qor can't write to /home/a/Films \u2014 Permission denied. Check the folder's "
          "permissions, or whether its drive is mounted read-only."));
  EXPECT_EQ(
      Failure::outOfSpace(0, DiskGuard::kSafetyMargin).message(),
      QStringLiteral("Your disk is full. qor needs about 268.4 MB free to work safely and there is "
                     "none left. Free up some space and try again."));
  EXPECT_EQ(
      Failure::outOfSpace(1'500'000'000, -4).message(),
      QStringLiteral("Your disk is full. qor needs about 0 MB free to work safely and there is "
                     "1.5 GB. Free up some space and try again."));
}
