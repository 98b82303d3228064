// Whether a file lies on an external volume: the mount folders, and the
// kernel's removable flag read from a stand-in sysfs tree.

#include "MediaFixtures.h"
#include "Platform/Media/MediaVolume.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(MediaVolume, MountFolders) {
  struct Case {
    const char* path;
    bool external;
  } cases[] = {
      {"/media/ada/CARD/clip.mov", true},     {"/run/media/ada/SSD/a.mp4", true},
      {"/mnt/footage/a.mp4", true},           {"/media/bob/CARD/clip.mov", false},
      {"/home/ada/media/ada/a.mp4", false},   {"/mnt", false},
      {"/media/ada/../../home/a.mp4", false}, {"/mediaX/ada/a.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MediaVolume::isExternalMountPath(QString::fromLatin1(c.path), "ada"), c.external);
  }
  EXPECT_FALSE(MediaVolume::isExternalMountPath("/media/ada/x.mov", QString()));
}

TEST(MediaVolume, RemovableFlagOfDisksAndPartitions) {
  const QString sys = MediaFixtures::folder("sysfs");
  write(sys + "/dev/block/8:0/removable", "1\n");   // a USB stick
  write(sys + "/dev/block/8:16/removable", "0\n");  // an internal disk
  // A partition: no flag of its own; its disk holds it (the folder above).
  write(sys + "/dev/block/8:1/partition", "1\n");
  write(sys + "/dev/block/removable", "1\n");
  write(sys + "/dev/block/9:0/removable", "maybe\n");

  EXPECT_EQ(MediaVolume::removableFlag(8, 0, sys), std::optional<bool>(true));
  EXPECT_EQ(MediaVolume::removableFlag(8, 16, sys), std::optional<bool>(false));
  EXPECT_EQ(MediaVolume::removableFlag(8, 1, sys), std::optional<bool>(true));
  EXPECT_EQ(MediaVolume::removableFlag(9, 0, sys), std::nullopt) << "unreadable text";
  EXPECT_EQ(MediaVolume::removableFlag(0, 42, sys), std::nullopt) << "no block device";
  EXPECT_EQ(MediaVolume::isExternal(sys + "/missing.mov", sys), std::nullopt);
}

}  // namespace
