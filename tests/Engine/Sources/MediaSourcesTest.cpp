// Attached media sources: what this computer offers (cloud folders, mounted
// volumes, Vavoz drives), the scan of one source (skipped folders, the cap,
// the order) and cloud placeholders on sparse files.

#include "Engine/Sources/MediaSources.h"
#include "Platform/Volumes.h"
#include "support/TestSupport.h"

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Kind = MediaSource::Kind;

void touch(const QString& path, const QDateTime& modified = {}, int bytes = 0) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(bytes, 'x'));
  if (modified.isValid()) f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A file of `size` bytes of which only the first `written` are on disk.
void sparse(const QString& path, qint64 size, qint64 written) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(written, 'x'));
  ASSERT_TRUE(f.resize(size));
}

bool sparseFilesWork(const QString& folder) {
  const QString probe = folder + "/probe.bin";
  sparse(probe, 1'000'000, 0);
  const bool works = MediaSources::isPlaceholder(probe);
  QFile::remove(probe);
  return works;
}

QString line(const MediaSource& s, const QString& base) {
  return mediaSourceKindRawValue(s.kind) + " | " + s.name + " | " +
         QString(s.path).replace(base, "~");
}

TEST(MediaSources, OffersCloudFoldersAndMountedVolumes) {
  QTemporaryDir base;
  const QString b = base.path();
  const QString home = b + "/home";
  for (const char* name :
       {"Dropbox", "OneDrive-Personal", "OneDrive", "Box", "Boxes", "Documents", ".dropbox-dist"})
    QDir().mkpath(home + "/" + name);
  QDir().mkpath(b + "/gvfs/google-drive:host=example.org,user=ada");
  QDir().mkpath(b + "/gvfs/smb-share:server=nas,share=films");
  for (const char* name :
       {"Card", "Vavoz Shoot", "Stale", "RootBind", "Kernel", ".hidden", "GoogleDrive-Work"})
    QDir().mkpath(b + "/media/u/" + name);
  QDir().mkpath(b + "/mnt/Backup");
  QFile table(b + "/mounts");
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  table.write(QByteArray("/dev/sda1 / ext4 rw 0 0\n"
                         "proc /proc proc rw 0 0\n"
                         "/dev/sdb1 ~/media/u/Card exfat rw 0 0\n"
                         "vavoz ~/media/u/Vavoz\\040Shoot fuse.vavoz rw 0 0\n"
                         "/dev/sda1 ~/media/u/RootBind ext4 rw 0 0\n"
                         "proc ~/media/u/Kernel proc rw 0 0\n"
                         "/dev/sdc1 ~/media/u/.hidden ext4 rw 0 0\n"
                         "gdrive: ~/media/u/GoogleDrive-Work fuse.rclone rw 0 0\n"
                         "nas:/films ~/mnt/Backup nfs4 rw 0 0\n")
                  .replace("~", b.toUtf8()));
  table.close();
  const Volumes::ScopedLayout layout({{b + "/media/u", b + "/mnt"}, b + "/mounts"});

  MediaSources::Places places;
  places.home = home;
  places.gvfs = b + "/gvfs";
  places.volumeRoots = Volumes::layout().roots;
  places.vavozMountPoints = {b + "/media/u/Vavoz Shoot"};
  const QList<MediaSource> sources = MediaSources::available(places);
  QStringList shown;
  for (const MediaSource& s : sources) shown << line(s, b);
  EXPECT_EQ(shown, (QStringList{
                       "box | Box | ~/home/Box",
                       "dropbox | Dropbox | ~/home/Dropbox",
                       "googleDrive | Google Drive \u00B7 Work | ~/media/u/GoogleDrive-Work",
                       "oneDrive | OneDrive | ~/home/OneDrive",
                       "oneDrive | OneDrive \u00B7 Personal | ~/home/OneDrive-Personal",
                       "googleDrive | Google Drive \u00B7 ada@example.org | "
                       "~/gvfs/google-drive:host=example.org,user=ada",
                       "volume | Backup | ~/mnt/Backup",
                       "volume | Card | ~/media/u/Card",
                       "vavoz | Vavoz Shoot | ~/media/u/Vavoz Shoot",
                   }));
  EXPECT_NE(sources[0].id, sources[1].id);

  // Nothing readable: nothing offered, no failure.
  const Volumes::ScopedLayout nothing({{b + "/none"}, b + "/none/mounts"});
  EXPECT_TRUE(MediaSources::available({b + "/none", b + "/none", {b + "/none"}, {}}).isEmpty());
}

TEST(MediaSources, ScanSkipsFoldersAndOrdersNewestFirst) {
  QTemporaryDir root;
  const QString r = root.path();
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  touch(r + "/old.mov", t0);
  touch(r + "/deep/a/b/new.MP4", t0.addSecs(300));
  touch(r + "/library/mid.wav", t0.addSecs(100));
  touch(r + "/Library/hidden-by-name.mov", t0.addSecs(900));
  touch(r + "/node_modules/x.png", t0.addSecs(900));
  touch(r + "/.cache/y.png", t0.addSecs(900));
  touch(r + "/.secret.mov", t0.addSecs(900));
  touch(r + "/notes.txt", t0.addSecs(900));
  ASSERT_TRUE(QFile::link(r + "/gone", r + "/dangling.mkv"));  // no date, size 0

  const MediaSource source{QUuid::createUuid(), Kind::folder, "R", r};
  const QList<MediaSources::File> files = MediaSources::scan(source);
  QStringList names;
  for (const auto& f : files) names << QString(f.path).remove(r + "/");
  EXPECT_EQ(names, (QStringList{"deep/a/b/new.MP4", "library/mid.wav", "old.mov", "dangling.mkv"}));
  ASSERT_EQ(files.size(), 4);
  EXPECT_EQ(files[0].modified, t0.addSecs(300));
  EXPECT_FALSE(files[3].modified);
  EXPECT_EQ(files[3].size, 0);
  EXPECT_TRUE(files[1].isAudioOnly());
  EXPECT_FALSE(files[0].isAudioOnly());
  MediaSources::File picture;
  picture.path = "/a/b.JPEG";
  EXPECT_TRUE(picture.isImage());
  EXPECT_EQ(MediaSources::skippedFolders().size(), 26);

  EXPECT_TRUE(MediaSources::scan({QUuid::createUuid(), Kind::volume, "G", r + "/gone"}).isEmpty());
  EXPECT_TRUE(MediaSources::scan({QUuid::createUuid(), Kind::volume, "E", ""}).isEmpty());
  QFuture<QList<MediaSources::File>> async = MediaSources::scanAsync(source);
  async.waitForFinished();
  EXPECT_EQ(async.result(), files);
}

TEST(MediaSources, AScanStopsAtFiveThousandFiles) {
  QTemporaryDir root;
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
  for (int folder = 0; folder < 30; ++folder)
    for (int i = 0; i < 200; ++i)
      touch(root.filePath(QString("f%1/c%2.mov").arg(folder).arg(i)), t0.addSecs(folder * 200 + i));
  const QList<MediaSources::File> files =
      MediaSources::scan({QUuid::createUuid(), Kind::folder, "R", root.path()});
  ASSERT_EQ(files.size(), MediaSources::kScanCap);
  for (qsizetype i = 1; i < files.size(); ++i)
    ASSERT_GE(*files[i - 1].modified, *files[i].modified);
}

TEST(MediaSources, PlaceholdersAreSparseFilesOfCloudSources) {
  struct Case {
    const char* name;
    qint64 size;
    qint64 allocated;
    bool placeholder;
  };
  const Case rule[] = {
      {"an eighth less one", 1'000'000, 124'999, true},
      {"exactly an eighth", 1'000'000, 125'000, false},
      {"empty", 0, 0, false},
      {"fully there", 1'000'000, 1'003'520, false},
      {"one byte, nothing on disk", 1, 0, false},  // 1/8 is 0
      {"nine bytes, nothing on disk", 9, 0, true},
  };
  for (const Case& c : rule) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MediaSources::isSparse(c.size, c.allocated), c.placeholder);
  }

  QTemporaryDir root;
  if (!sparseFilesWork(root.path())) GTEST_SKIP() << "no sparse files on this file system";
  sparse(root.filePath("cloud.mov"), 1'000'000, 100'000);
  touch(root.filePath("empty.mov"));
  touch(root.filePath("local.mov"), {}, 4096);
  const auto flags = [&](Kind kind) {
    QMap<QString, bool> out;
    for (const auto& f : MediaSources::scan({QUuid::createUuid(), kind, "S", root.path()}))
      out.insert(QFileInfo(f.path).fileName(), f.isPlaceholder);
    return out;
  };
  const QMap<QString, bool> cloud{{"cloud.mov", true}, {"empty.mov", false}, {"local.mov", false}};
  EXPECT_EQ(flags(Kind::googleDrive), cloud);
  EXPECT_EQ(flags(Kind::vavoz), cloud);
  const QMap<QString, bool> local{{"cloud.mov", false}, {"empty.mov", false}, {"local.mov", false}};
  EXPECT_EQ(flags(Kind::volume), local);
  EXPECT_EQ(flags(Kind::folder), local);
  EXPECT_TRUE(MediaSources::isPlaceholder(root.filePath("cloud.mov")));
  EXPECT_FALSE(MediaSources::isPlaceholder(root.filePath("missing.mov")));
}

TEST(MediaSources, MaterializeWaitsForTheContent) {
  QTemporaryDir root;
  if (!sparseFilesWork(root.path())) GTEST_SKIP() << "no sparse files on this file system";
  const QString local = root.filePath("local.mov");
  const QString cloud = root.filePath("cloud.mov");
  touch(local, {}, 4096);
  sparse(cloud, 1'000'000, 0);

  EXPECT_TRUE(QCoro::waitFor(MediaSources::materialize(local, 0)));
  EXPECT_FALSE(QCoro::waitFor(MediaSources::materialize(cloud, 0)));
  EXPECT_FALSE(QCoro::waitFor(MediaSources::materialize(root.filePath("missing.mov"), 5)));

  // The provider delivers while the wait runs.
  QTimer::singleShot(200, [cloud] {
    QFile f(cloud);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(1'000'000, 'x'));
  });
  EXPECT_TRUE(QCoro::waitFor(MediaSources::materialize(cloud, 30)));

  // A cancel ends a long wait well before its deadline.
  sparse(root.filePath("never.mov"), 1'000'000, 0);
  CancelFlag cancel;
  QTimer::singleShot(100, [cancel]() mutable { cancel.cancel(); });
  bool done = false, result = true;
  auto waiting = [&]() -> QCoro::Task<> {
    result = co_await MediaSources::materialize(root.filePath("never.mov"), 600, cancel);
    done = true;
  };
  waiting();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return done; }, 20'000));
  EXPECT_FALSE(result);
}

}  // namespace
