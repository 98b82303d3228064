// The matte store on disk: names of series folders and files, ticks, the
// source key, and PNGs written and read back.

#include "Engine/Subject/MatteStore.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "support/MediaFiles.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using MatteStore::Series;

TEST(MatteStore, SeriesFoldersAreNamedByModeSubjectAndVersion) {
  const auto tracked = SubjectMaskMode::tracked(QStringLiteral("the man in red"));
  const QString dir = MatteStore::directoryName(tracked);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^track-the_man_in_red-[0-9a-f]{8}$"))
                  .match(dir)
                  .hasMatch())
      << dir.toStdString();
  EXPECT_EQ(MatteStore::folderName({QStringLiteral("k"), tracked, std::nullopt}), dir + "-all-v2");
  EXPECT_EQ(MatteStore::folderName({QStringLiteral("k"), SubjectMaskMode::person(), std::nullopt}),
            "person-all-v2");
  EXPECT_EQ(MatteStore::folderName({QStringLiteral("k"), SubjectMaskMode::foreground(), 1}),
            "foreground-1-v2");
  EXPECT_EQ((Series{QStringLiteral("k"), SubjectMaskMode::foreground(), 1}.id()), "k|foreground|1");

  // The slug keeps letters of any script, cuts at 24; the hash covers all.
  EXPECT_EQ(MatteStore::slug(QStringLiteral("café, naïve!")), "café__naïve_");
  const QString a = QString(30, u'a');
  const QString b = QString(29, u'a') + u'b';
  EXPECT_EQ(MatteStore::slug(a).size(), 24);
  EXPECT_EQ(MatteStore::slug(a), MatteStore::slug(b));
  EXPECT_NE(MatteStore::directoryName(SubjectMaskMode::tracked(a)),
            MatteStore::directoryName(SubjectMaskMode::tracked(b)));
}

TEST(MatteStore, TicksRoundToThirtiethsHalvesAwayFromZero) {
  const struct {
    double seconds;
    qint64 tick;
  } cases[] = {{0.049, 1},        {0.016, 0},
               {1.0 / 60, 1},     {-1.0 / 60, -1},
               {2.5 / 30, 3},     {-2.5 / 30, -3},
               {10, 300},         {10.0 / 24, 13},
               {-10.0 / 24, -13}, {std::numeric_limits<double>::quiet_NaN(), 0},
               {1e300, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(MatteStore::tick(c.seconds), c.tick);
  }
}

TEST(MatteStore, OnlyDecimalPngNamesAreTicks) {
  EXPECT_EQ(MatteStore::ticksOf({"12.png", "-3.png", "abc.png", ".png", "7.jpg", "+4.png"}),
            (QSet<qint64>{12, -3, 4}));

  QTemporaryDir root;
  const MatteStore::Store store(root.path());
  const Series s{QStringLiteral("abc"), SubjectMaskMode::person(), std::nullopt};
  ASSERT_TRUE(QDir().mkpath(store.directory(s)));
  for (const char* name : {"12.png", "-3.png", "abc.png", ".png", "7.jpg"}) {
    QFile f(store.directory(s) + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // An empty PNG is no matte (a full disk left it).
  ASSERT_TRUE(QFile(store.directory(s) + "/9.png").open(QIODevice::WriteOnly));
  EXPECT_EQ(store.list(s), (QSet<qint64>{12, -3}));
  EXPECT_TRUE(store.list({QStringLiteral("none"), SubjectMaskMode::person(), 0}).isEmpty());
}

TEST(MatteStore, MattesAreWrittenAsGreyPngsAndReadBack) {
  QTemporaryDir root;
  const MatteStore::Store store(root.path());
  const Series s{QStringLiteral("abc"), SubjectMaskMode::foreground(), 2};
  QImage matte(40, 20, QImage::Format_Grayscale8);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) matte.scanLine(y)[x] = uchar(x * 6);
  ASSERT_TRUE(store.write(matte, s, -7));
  const QString path = root.path() + "/abc/foreground-2-v2/-7.png";
  EXPECT_EQ(store.path(s, -7), path);
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), "png");
  EXPECT_EQ(reader.read().format(), QImage::Format_Grayscale8);
  EXPECT_EQ(store.read(s, -7), matte);
  EXPECT_EQ(QDir(root.path() + "/abc/foreground-2-v2").entryList(QDir::Files),
            QStringList{"-7.png"});  // no temporary left beside it

  // Missing or broken files read as nothing.
  EXPECT_TRUE(store.read(s, 5).isNull());
  ASSERT_TRUE(MediaFiles::writeAll(store.path(s, 5), "not a png"));
  EXPECT_TRUE(store.read(s, 5).isNull());
}

TEST(MatteStore, TheSourceKeyFollowsTheFileAsItIsNow) {
  QTemporaryDir dir;
  const QString path = dir.filePath("clip.mov");
  // Unreadable attributes: size 0, time 0.
  EXPECT_EQ(MatteStore::sourceKey(path), MatteStore::sourceKey(path, 0, 0));
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{24}$").match(MatteStore::sourceKey(path)).hasMatch());

  SubjectMaskCache cache(SubjectMaskCache::Options{dir.filePath("mattes"), {}});
  ASSERT_TRUE(MediaFiles::writeAll(path, "first"));
  const QUrl url = QUrl::fromLocalFile(path);
  const QString first = cache.sourceKey(url);
  EXPECT_EQ(cache.sourceKey(url), first);
  // Replaced in place (another size): new key, so the old mattes are not
  // laid over other pictures.
  ASSERT_TRUE(MediaFiles::writeAll(path, "the second one"));
  EXPECT_NE(cache.sourceKey(url), first);
  EXPECT_EQ(cache.sourceKey(url), MatteStore::sourceKey(path));
}

TEST(MatteStore, PersonPrompts) {
  const struct {
    const char* prompt;
    bool person;
  } cases[] = {{"the speaker's face", true},
               {"him,", true},
               {"red car", false},
               {"Man", false},
               {"a woman", true},
               {"(her)", true},
               {"", false},
               {"humane", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    EXPECT_EQ(SubjectMaskCache::isPersonPrompt(QString::fromUtf8(c.prompt)), c.person);
  }
}

}  // namespace
