#include "Platform/Media/MediaProbe.h"

#include "MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ProbeCase {
  const char* name;
  const char* fixture;
  bool hasVideo, hasAudio, isImage;
  QSize size;
  double fps;
  double duration;  // < 0: no valid duration
};

TEST(MediaProbe, ReportsTracksSizeRateAndDuration) {
  const ProbeCase cases[] = {
      {"H.264 with AAC", "h264_aac.mp4", true, true, false, {160, 90}, 25, 1.0},
      {"ProRes without sound", "prores.mov", true, false, false, {160, 90}, 25, 1.0},
      {"WAV", "sine.wav", false, true, false, {}, 0, 1.0},
      {"PNG still", "still.png", false, false, true, {160, 90}, 0, -1},
      {"JPEG still", "still.jpg", false, false, true, {160, 90}, 0, -1},
      {"EXIF orientation turns a JPEG", "exif6.jpg", false, false, true, {90, 160}, 0, -1},
      {"cover art is not video", "cover.mp3", false, true, false, {}, 0, 1.0},
      {"quarter turn reports upright size", "turned270.mp4", true, true, false, {90, 160}, 25, 1.0},
      {"sample aspect widens the picture",
       "anamorphic.mp4",
       true,
       false,
       false,
       {320, 90},
       25,
       1.0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = MediaFixtures::path(c.fixture);
    ASSERT_FALSE(file.isEmpty()) << "ffmpeg could not make " << c.fixture;
    const auto result = MediaProbe::probe(file);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const MediaInfo& info = result.value();
    EXPECT_EQ(info.path, QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(info.hasVideo, c.hasVideo);
    EXPECT_EQ(info.hasAudio, c.hasAudio);
    EXPECT_EQ(info.isImage, c.isImage);
    EXPECT_EQ(info.size, c.size);
    EXPECT_NEAR(info.nominalFrameRate, c.fps, 0.01);
    EXPECT_EQ(info.durationValid, c.duration >= 0);
    if (c.duration >= 0) {
      EXPECT_NEAR(info.duration, c.duration, 0.1);
    }
    EXPECT_EQ(info.fileSize, QFileInfo(file).size());
    // The birth time as the file system keeps it, in UTC.
    const QDateTime born = QFileInfo(file).birthTime();
    ASSERT_EQ(info.fileCreationDate.has_value(), born.isValid());
    if (born.isValid()) {
      EXPECT_EQ(*info.fileCreationDate, born);
      EXPECT_EQ(info.fileCreationDate->timeSpec(), Qt::UTC);
    }
    EXPECT_FALSE(info.creationDate.has_value());
  }
}

TEST(MediaProbe, QuarterTurnsGiveTopLeftTransforms) {
  struct Case {
    const char* fixture;
    AffineTransform transform;
  } cases[] = {
      {"h264_aac.mp4", {}},
      {"turned270.mp4", {0, 1, -1, 0, 90, 0}},  // a quarter turn clockwise
      {"turned90.mp4", {0, -1, 1, 0, 0, 160}},  // a quarter turn anticlockwise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const QString file = MediaFixtures::path(c.fixture);
    ASSERT_FALSE(file.isEmpty());
    const auto result = MediaProbe::probe(file);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().naturalSize, QSize(160, 90));
    const AffineTransform& t = result.value().preferredTransform;
    EXPECT_EQ(t, c.transform) << t.a << ' ' << t.b << ' ' << t.c << ' ' << t.d << ' ' << t.tx << ' '
                              << t.ty;
  }
}

TEST(MediaProbe, ReadsCreationTimeTag) {
  const QString file = MediaFixtures::path("dated.mp4");
  ASSERT_FALSE(file.isEmpty());
  const auto result = MediaProbe::probe(file);
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  ASSERT_TRUE(result.value().creationDate.has_value());
  EXPECT_EQ(*result.value().creationDate, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
}

TEST(MediaProbe, AcceptsFileUrls) {
  const QString file = MediaFixtures::path("sine.wav");
  ASSERT_FALSE(file.isEmpty());
  const auto result = MediaProbe::probe(QUrl::fromLocalFile(file).toString());
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_TRUE(result.value().hasAudio);
}

// The name is one file: a "%d" or glob in it never selects a sequence.
TEST(MediaProbe, ImageNamesAreNeverSequencePatterns) {
  const QString still = MediaFixtures::path("still.png");
  const QString small = MediaFixtures::path("small.png");
  ASSERT_FALSE(still.isEmpty());
  ASSERT_FALSE(small.isEmpty());
  const QString dir = MediaFixtures::folder("sequence");
  ASSERT_TRUE(QFile::copy(small, dir + "/shot1.png"));
  ASSERT_TRUE(QFile::copy(small, dir + "/shot2.png"));
  ASSERT_TRUE(QFile::copy(still, dir + "/shot%d.png"));
  ASSERT_TRUE(QFile::copy(still, dir + "/shot*.png"));

  for (const char* name : {"shot%d.png", "shot*.png"}) {
    SCOPED_TRACE(name);
    const auto result = MediaProbe::probe(dir + '/' + name);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().size, QSize(160, 90));
  }
  const auto pattern = MediaProbe::probe(dir + "/shot%03d.png");
  ASSERT_FALSE(pattern.ok());
  EXPECT_EQ(pattern.error().kind, MediaErrorKind::MissingFile);
}

TEST(MediaProbe, RefusesWhatIsNotALocalMediaFile) {
  const QString movie = MediaFixtures::path("h264_aac.mp4");
  ASSERT_FALSE(movie.isEmpty());
  const QString text = MediaFixtures::writeFile("notes.mp4", "These are my notes, not a movie.\n");
  const QString textPng = MediaFixtures::writeFile("notes.png", "Not a picture either.\n");
  const QString empty = MediaFixtures::writeFile("empty.mov", "");
  const QByteArray playlist =
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + movie.toUtf8() + "\n#EXT-X-ENDLIST\n";
  const QString hls = MediaFixtures::writeFile("list.m3u8", playlist);
  const QString hlsAsMp4 = MediaFixtures::writeFile("list.mp4", playlist);
  const QString concat = MediaFixtures::writeFile(
      "list.ffconcat", "ffconcat version 1.0\nfile '" + movie.toUtf8() + "'\n");
  const QString dir = MediaFixtures::folder("a folder.mp4");
  const QString fifo = MediaFixtures::folder("fifo") + "/pipe.mp4";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& written : {text, textPng, empty, hls, hlsAsMp4, concat})
    ASSERT_FALSE(written.isEmpty());
  int links = 0;
  const QString linkFolder = MediaFixtures::folder("links");
  const auto linkTo = [&](const QString& target) {
    const QString link = linkFolder + QStringLiteral("/%1.mp4").arg(++links);
    EXPECT_TRUE(QFile::link(target, link));
    return link;
  };

  struct Case {
    const char* name;
    QString path;
    MediaErrorKind kind;
  } cases[] = {
      {"text renamed .mp4", text, MediaErrorKind::NotMedia},
      {"text renamed .png", textPng, MediaErrorKind::NotMedia},
      {"empty file", empty, MediaErrorKind::NotMedia},
      {"HLS playlist", hls, MediaErrorKind::NotMedia},
      {"HLS playlist renamed .mp4", hlsAsMp4, MediaErrorKind::NotMedia},
      {"concat script", concat, MediaErrorKind::NotMedia},
      {"http URL", "http://example.com/a.mp4", MediaErrorKind::NotLocalFile},
      {"pipe protocol", "pipe:0", MediaErrorKind::NotLocalFile},
      {"concat protocol", "concat:" + movie + "|" + movie, MediaErrorKind::NotLocalFile},
      {"remote file URL", "file://example.com/a.mp4", MediaErrorKind::NotLocalFile},
      {"folder", dir, MediaErrorKind::NotRegularFile},
      {"device", "/dev/zero", MediaErrorKind::NotRegularFile},
      {"named pipe", fifo, MediaErrorKind::NotRegularFile},
      {"a link to a pipe", linkTo(fifo), MediaErrorKind::NotRegularFile},
      {"a link to a device", linkTo("/dev/zero"), MediaErrorKind::NotRegularFile},
      // The kernel's pseudo files call themselves regular files.
      {"a kernel file", "/proc/self/status", MediaErrorKind::NotRegularFile},
      {"a link to a kernel file", linkTo("/proc/self/status"), MediaErrorKind::NotRegularFile},
      // Never ends: read, it would block the probe for good. Root only.
      {"the kernel log", "/proc/kmsg",
       ::access("/proc/kmsg", R_OK) == 0 ? MediaErrorKind::NotRegularFile
                                         : MediaErrorKind::Unreadable},
      {"missing path", dir + "/nothing here.mp4", MediaErrorKind::MissingFile},
      {"empty path", "", MediaErrorKind::MissingFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = MediaProbe::probe(c.path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().message.toStdString();
    EXPECT_FALSE(result.error().message.isEmpty());
  }
}

TEST(MediaProbe, MessagesNameTheFile) {
  const auto missing = MediaProbe::probe(MediaFixtures::folder("m") + "/holiday.mp4");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, QStringLiteral("The file \"holiday.mp4\" does not exist."));
  const auto text = MediaProbe::probe(MediaFixtures::writeFile("letter.mp4", "Dear Sir"));
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(
      text.error().message,
      QStringLiteral("\"letter.mp4\" is not a picture, sound or movie file that can be read."));
}

// Pictures FFmpeg reads but qor does not take are refused by kind, whatever
// their name; a still WebP is still a picture.
TEST(MediaProbe, KindsQorDoesNotTakeAreNamed) {
  struct Case {
    const char* name;
    QStringList encode;
    const char* said;  // empty: the file is a picture
  };
  const Case cases[] = {
      {"scan.dpx", {"-frames:v", "1"}, "\"scan.dpx\" is a DPX picture"},
      {"pass.exr",
       {"-frames:v", "1", "-pix_fmt", "gbrpf32le"},
       "\"pass.exr\" is an OpenEXR picture"},
      {"sticker.webp",
       {"-t", "0.5", "-c:v", "libwebp_anim", "-loop", "0"},
       "\"sticker.webp\" is an animated WebP"},
      {"renamed.png",
       {"-frames:v", "1", "-c:v", "dpx", "-f", "image2"},
       "\"renamed.png\" is a DPX picture"},
      {"still.webp", {"-frames:v", "1"}, ""},
  };
  const QString dir = MediaFixtures::folder("kinds");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + '/' + c.name;
    ASSERT_TRUE(TestSupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=s=64x48:r=10"} +
                                       c.encode + QStringList{path}));
    const auto result = MediaProbe::probe(path);
    if (!*c.said) {
      ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
      EXPECT_EQ(result.value().size, QSize(64, 48));
      continue;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, MediaErrorKind::NotMedia);
    EXPECT_EQ(result.error().message,
              QString::fromUtf8(c.said) + QStringLiteral(": qor does not take that kind of file."));
  }
}

TEST(MediaProbe, RefusesAFileItMayNotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const QString file = MediaFixtures::writeFile("locked.mp4", "x");
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
  const auto result = MediaProbe::probe(file);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, MediaErrorKind::Unreadable);
}

TEST(MediaProbe, StopsWhenCancelledOrOutOfTime) {
  const QString file = MediaFixtures::path("h264_aac.mp4");
  ASSERT_FALSE(file.isEmpty());
  MediaProbe::Options cancelled;
  cancelled.cancel.cancel();
  const auto a = MediaProbe::probe(file, cancelled);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().kind, MediaErrorKind::Cancelled);

  MediaProbe::Options noTime;
  noTime.timeout = std::chrono::milliseconds(0);
  const auto b = MediaProbe::probe(file, noTime);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().kind, MediaErrorKind::TimedOut);
}

// The importer probes several files at once.
TEST(MediaProbe, ConcurrentProbesAgreeWithSerialOnes) {
  QStringList files;
  for (const char* name : {"h264_aac.mp4", "prores.mov", "sine.wav", "still.png", "exif6.jpg",
                           "cover.mp3", "turned270.mp4", "dated.mp4"})
    files << MediaFixtures::path(name);
  ASSERT_FALSE(files.contains(QString()));
  files += files;
  const QList<MediaResult<MediaInfo>> together =
      QtConcurrent::blockingMapped(files, [](const QString& f) { return MediaProbe::probe(f); });
  for (qsizetype i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const auto alone = MediaProbe::probe(files[i]);
    ASSERT_TRUE(alone.ok() && together[i].ok());
    EXPECT_EQ(together[i].value(), alone.value());
  }
}

QCoro::Task<std::pair<MediaResult<MediaInfo>, QThread*>> probeAndNoteThread(QString path) {
  auto result = co_await MediaProbe::probeAsync(path);
  co_return std::pair{std::move(result), QThread::currentThread()};
}

TEST(MediaProbe, AsyncFormResumesOnTheCallingThread) {
  const QString file = MediaFixtures::path("h264_aac.mp4");
  ASSERT_FALSE(file.isEmpty());
  const auto [result, thread] = QCoro::waitFor(probeAndNoteThread(file));
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_TRUE(result.value().hasVideo);
  EXPECT_EQ(thread, QThread::currentThread());
}

}  // namespace
