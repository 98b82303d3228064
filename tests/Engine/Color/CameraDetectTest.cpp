// Camera detection: file-name rules, metadata, the log test, evidence
// sentences and the cache's view of a file replaced on disk.

#include "Engine/Color/CameraDetect.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using CameraDetector::PictureStats;

const PictureStats kLog{0.094, 0.8, 0.1};
const PictureStats kNormal{0.0, 1.0, 0.4};

TEST(CameraDetect, FileNameRules) {
  struct Case {
    const char* path;
    const char* make;  // empty: no guess
    std::optional<CameraLog> curve;
    const char* key;
  };
  const Case cases[] = {
      {"/card/C0001.MP4", "Sony", CameraLog::slog3, "Sony · C0…"},
      {"/card/P1000123.MOV", "Panasonic", CameraLog::vlog, "Panasonic · P1…"},
      {"/card/P1ABCDEF.MOV", "", std::nullopt, "card"},
      {"/card/A001C002.MXF", "Canon", CameraLog::clog3, "Canon · A0…"},
      {"/card/A001C002_220101_R1AB.MXF", "ARRI", CameraLog::logC3, "ARRI · A0…"},
      {"/card/DSC_0042.MOV", "Nikon", CameraLog::nlog, "Nikon · DS…"},
      {"/card/MVI_0042.MOV", "Canon", CameraLog::clog3, "Canon · MV…"},
      {"/card/DJI_0042.MP4", "DJI", CameraLog::dlog, "DJI · DJ…"},
      {"/media/x/private/m4root/clip/take.mp4", "Sony", CameraLog::slog3, "Sony · TA…"},
      {"/home/me/Videos/holiday.mp4", "", std::nullopt, "Videos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CameraInfo log = CameraDetector::decide(c.path, std::nullopt, std::nullopt, kLog);
    EXPECT_EQ(log.key.toStdString(), c.key);
    EXPECT_EQ(log.make.value_or(QString()).toStdString(), c.make);
    EXPECT_EQ(log.suggestedLog, c.curve);
    const CameraInfo normal = CameraDetector::decide(c.path, std::nullopt, std::nullopt, kNormal);
    EXPECT_FALSE(normal.suggestedLog);
    if (*c.make)
      EXPECT_EQ(normal.evidence.toStdString(), std::string(c.make) + " · already Rec.709");
    else
      EXPECT_TRUE(normal.evidence.isEmpty());
  }
}

TEST(CameraDetect, MetadataComesFirst) {
  const CameraInfo gh5 = CameraDetector::decide("/card/C0001.MP4", QStringLiteral("Panasonic"),
                                                QStringLiteral("DC-GH5"), kLog);
  EXPECT_EQ(gh5.key.toStdString(), "Panasonic DC-GH5");
  EXPECT_EQ(gh5.displayName.toStdString(), "Lumix GH5");
  EXPECT_EQ(gh5.make, QStringLiteral("Panasonic"));
  EXPECT_EQ(gh5.suggestedLog, CameraLog::vlog);
  EXPECT_EQ(gh5.evidence.toStdString(), "Lumix GH5 · reads as log (black at 9%) → V-Log");

  const CameraInfo apple =
      CameraDetector::decide("/x/IMG_1.MOV", QStringLiteral("Apple"), std::nullopt, kLog);
  EXPECT_EQ(apple.key, "Apple");
  EXPECT_FALSE(apple.suggestedLog);
  EXPECT_EQ(apple.evidence.toStdString(), "reads as log (black at 9%), camera unknown");

  const CameraInfo unknownLog =
      CameraDetector::decide("/x/clip.mp4", std::nullopt, std::nullopt, kLog);
  EXPECT_EQ(unknownLog.evidence.toStdString(), "reads as log (black at 9%), camera unknown");
  const CameraInfo noStats =
      CameraDetector::decide("/card/C0001.MP4", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(noStats.evidence.toStdString(), "Sony · already Rec.709");
}

TEST(CameraDetect, LogTestEdges) {
  EXPECT_TRUE(CameraDetector::readsAsLog(PictureStats{0.07, 0.93, 0.29}));
  EXPECT_FALSE(CameraDetector::readsAsLog(PictureStats{0.07, 0.93, 0.3}));
  EXPECT_FALSE(CameraDetector::readsAsLog(PictureStats{0.069, 0.9, 0.1}));
  EXPECT_FALSE(CameraDetector::readsAsLog(PictureStats{0.1, 0.931, 0.1}));
  EXPECT_FALSE(CameraDetector::readsAsLog(std::nullopt));
}

QString makeClip(const QString& path, const QString& source) {
  QFile::remove(path);
  const bool ok =
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", source, "-t", "1", "-pix_fmt", "yuv420p", "-c:v",
                              "libx264", "-preset", "ultrafast", path});
  return ok ? path : QString();
}

// A flat grey picture reads as log (raised black, lowered white, no
// colour); colour bars do not. Replacing the file is noticed.
TEST(CameraDetect, FilesAreDetectedAndCachedUntilReplaced) {
  const QString dir = TestSupport::sandboxRoot() + "/camera";
  QDir().mkpath(dir);
  const QString path = makeClip(dir + "/C0001.MP4", "color=c=gray:s=160x90:r=10");
  if (path.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the clip";

  const auto stats = CameraDetector::pictureStats(path);
  ASSERT_TRUE(stats);
  EXPECT_NEAR(stats->black, 0.5, 0.03);
  const int before = CameraDetector::detectionCount();
  const CameraInfo first = CameraDetector::infoNow(path);
  EXPECT_EQ(first.make, QStringLiteral("Sony"));
  EXPECT_EQ(first.suggestedLog, CameraLog::slog3);
  EXPECT_EQ(CameraDetector::infoNow(path), first);
  EXPECT_EQ(CameraDetector::detectionCount(), before + 1);
  EXPECT_EQ(CameraDetector::cached(path), first);

  ASSERT_FALSE(makeClip(path, "testsrc2=s=160x90:r=10").isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
  file.close();
  EXPECT_FALSE(CameraDetector::cached(path));
  const CameraInfo second = CameraDetector::infoNow(path);
  EXPECT_EQ(CameraDetector::detectionCount(), before + 2);
  EXPECT_FALSE(second.suggestedLog);
  EXPECT_EQ(second.evidence.toStdString(), "Sony · already Rec.709");

  // Not media at all: the folder names it.
  const QString text = dir + "/notes.txt";
  QFile t(text);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("hello");
  t.close();
  const CameraInfo none = CameraDetector::infoNow(text);
  EXPECT_EQ(none.key, "camera");
  EXPECT_EQ(none.displayName, "camera");
  EXPECT_FALSE(none.make);
  EXPECT_TRUE(none.evidence.isEmpty());
}

}  // namespace
