// Volumes and mounts: names of volume folders, the kernel's mount table
// with its escapes, the mount watch on the real table, and the file probe
// that gives up on a stalled mount without holding its caller.

#include "Platform/MountWatch.h"
#include "Platform/PathProbe.h"
#include "Platform/Volumes.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

TEST(Volumes, NamesTheFolderDirectlyInsideARoot) {
  const Volumes::ScopedLayout layout({{"/media/anna", "/run/media/anna", "/mnt"}, "/nonexistent"});
  struct Case {
    const char* path;
    std::optional<QString> name;
  };
  const Case cases[] = {
      {"/media/anna/Shoot A/day 1/a.mov", "Shoot A"},
      {"/media/anna/Shoot A", "Shoot A"},
      {"/run/media/anna/CARD/DCIM/x.mp4", "CARD"},
      {"/mnt/nas/film.mov", "nas"},
      {"/media/anna/ \tSpaced \t/x.mov", "Spaced"},
      {"/media/anna", std::nullopt},
      {"/media/anna/", std::nullopt},
      {"/media/annabel/x/y.mov", std::nullopt},
      {"/home/anna/Movies/a.mov", std::nullopt},
      {"relative/a.mov", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Volumes::volumeName(QString::fromUtf8(c.path)), c.name);
  }
  EXPECT_EQ(Volumes::locate("/media/anna/Card /a.mov")->folder(),
            QStringLiteral("/media/anna/Card "));
}

TEST(Volumes, ReadsTheMountTableWithItsEscapes) {
  const QByteArray table =
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/anna/Shoot\\040A vfat rw 0 0\n"
      "/dev/sdc1 /media/anna/Card\\040 exfat rw 0 0\n"
      "server:/x /mnt/back\\134slash nfs rw 0 0\n"
      "\n";
  const QSet<QString> points = Volumes::parseMountTable(table);
  EXPECT_EQ(points,
            (QSet<QString>{"/", "/media/anna/Shoot A", "/media/anna/Card ", "/mnt/back\\slash"}));
  using M = Volumes::Mount;
  EXPECT_EQ(Volumes::parseMounts(table + "short line\n"),
            (QList<M>{{"/dev/sda1", "/", "ext4"},
                      {"/dev/sdb1", "/media/anna/Shoot A", "vfat"},
                      {"/dev/sdc1", "/media/anna/Card ", "exfat"},
                      {"server:/x", "/mnt/back\\slash", "nfs"}}));

  QTemporaryDir dir;
  const QString path = dir.filePath("mounts");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(table);
  f.close();
  const Volumes::ScopedLayout layout({{"/media/anna"}, path});
  EXPECT_TRUE(Volumes::isMounted("/media/anna/Card "));
  EXPECT_FALSE(Volumes::isMounted("/media/anna/Card"));
  EXPECT_FALSE(Volumes::isMounted("/media/anna/Gone"));

  // Without a table the folder's presence answers.
  const Volumes::ScopedLayout none({{dir.path()}, dir.filePath("no-table")});
  EXPECT_TRUE(Volumes::mountPoints().isEmpty());
  EXPECT_TRUE(Volumes::mounts().isEmpty());
  EXPECT_TRUE(Volumes::isMounted(dir.path()));
  EXPECT_FALSE(Volumes::isMounted(dir.filePath("absent")));
}

TEST(MountWatch, WatchesTheKernelsTableAndNotAPlainFile) {
  MountWatch real;
  EXPECT_TRUE(real.isWatching());

  QTemporaryDir dir;
  QFile f(dir.filePath("mounts"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const Volumes::ScopedLayout layout({{dir.path()}, f.fileName()});
  MountWatch fake;
  EXPECT_FALSE(fake.isWatching());
  int changes = 0;
  QObject::connect(&fake, &MountWatch::changed, [&] { ++changes; });
  fake.notice();
  EXPECT_EQ(changes, 1);
}

TEST(PathProbe, GroupsByMount) {
  const QSet<QString> points{"/", "/media/anna/A", "/media/anna/A/inner"};
  EXPECT_EQ(PathProbe::mountOf("/media/anna/A/x.mov", points), QStringLiteral("/media/anna/A"));
  EXPECT_EQ(PathProbe::mountOf("/media/anna/A/inner/x", points),
            QStringLiteral("/media/anna/A/inner"));
  EXPECT_EQ(PathProbe::mountOf("/home/x.mov", points), QStringLiteral("/"));
  EXPECT_EQ(PathProbe::mountOf("/home/x.mov", {}), QStringLiteral("/"));
}

QCoro::Task<> probeInto(QStringList paths, std::chrono::milliseconds deadline,
                        std::optional<PathProbe::Answer>* out) {
  *out = co_await PathProbe::probe(std::move(paths), deadline);
}

TEST(PathProbe, AnswersWhatExistsAndGivesUpOnAStalledMount) {
  QTemporaryDir dir;
  QFile(dir.filePath("here")).open(QIODevice::WriteOnly);
  const QString here = dir.filePath("here"), gone = dir.filePath("gone");

  std::optional<PathProbe::Answer> answer;
  probeInto({here, gone}, 3000ms, &answer);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->missing, QSet<QString>{gone});
  EXPECT_TRUE(answer->unknown.isEmpty());

  std::atomic<bool> release = false;
  std::atomic<int> calls = 0;
  PathProbe::setExistsTest([&](const QString&) {
    ++calls;
    while (!release) QThread::msleep(5);
    return true;
  });
  answer.reset();
  probeInto({here, gone}, 100ms, &answer);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }, 3000));
  EXPECT_EQ(answer->unknown, (QSet<QString>{here, gone}));
  EXPECT_TRUE(answer->missing.isEmpty());
  ASSERT_EQ(PathProbe::hungMounts().size(), 1);

  // While that job hangs, its mount is not asked again.
  const int before = calls;
  answer.reset();
  probeInto({here}, 100ms, &answer);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }, 3000));
  EXPECT_EQ(answer->unknown, QSet<QString>{here});
  EXPECT_EQ(calls, before);

  release = true;
  ASSERT_TRUE(TestSupport::waitUntil([] { return PathProbe::hungMounts().isEmpty(); }));
  PathProbe::setExistsTest({});
}

}  // namespace
