// FFmpeg's own log: an encode prints nothing (libx264's statistics are
// below errors), and an error still reaches the log as an "ffmpeg: " line.

#include "MediaFixtures.h"

#include "Platform/Log.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/MovieWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMutex>
#include <QTemporaryFile>

#include <unistd.h>

namespace {

// What the process writes to its standard error while `work` runs.
QByteArray standardErrorOf(const std::function<void()>& work) {
  QTemporaryFile capture;
  if (!capture.open()) return "capture failed";
  fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(capture.handle(), 2);
  work();
  fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  QFile read(capture.fileName());
  read.open(QIODevice::ReadOnly);
  return read.readAll();
}

TEST(FfmpegLog, EncodesQuietlyAndRoutesErrorsThroughTheLog) {
  const QString dir = MediaFixtures::folder("ffmpeg-log");
  QMutex lock;
  QStringList lines;
  Log::setSink([&](const QString& line) {
    QMutexLocker guard(&lock);
    lines << line;
  });
  const QByteArray printed = standardErrorOf([&] {
    MovieWriterSettings settings;
    settings.container = MovieContainer::mp4;
    settings.video = MovieVideoSettings{VideoCodec::h264, 64, 36, 600, -1};
    auto made = MovieWriter::create(dir + "/quiet.mp4", settings);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    QImage picture(64, 36, QImage::Format_RGB32);
    for (int i = 0; i < 10; ++i) {
      picture.fill(QColor(i * 20, 100, 200));
      ASSERT_TRUE(made.value()->appendVideo(picture, MediaTime::make(i * 60, 600)));
    }
    ASSERT_TRUE(made.value()->finish(MediaTime::make(1, 1)));
  });
  EXPECT_EQ(printed, QByteArray());
  {
    QMutexLocker guard(&lock);
    EXPECT_EQ(lines, QStringList());
  }

  // A movie cut off before its index: the demuxer's error is logged.
  QFile whole(dir + "/quiet.mp4");
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  QFile cut(dir + "/cut.mp4");
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(bytes.left(bytes.indexOf("moov") - 4));
  cut.close();
  const QByteArray printedOnError =
      standardErrorOf([&] { EXPECT_FALSE(FormatContext::open(cut.fileName(), {})); });
  Log::setSink(nullptr);
  EXPECT_EQ(printedOnError, QByteArray());
  QMutexLocker guard(&lock);
  ASSERT_FALSE(lines.isEmpty());
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith("ffmpeg: ")) << line.toStdString();
}

}  // namespace
