#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/WebMotion/BakeWriter.h"

#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using WebMotionBaker::BakeWriter;

QString ffprobe() {
  const QString ffmpeg = TestSupport::ffmpegPath();
  if (ffmpeg.isEmpty()) return {};
  const QString probe = QFileInfo(ffmpeg).absolutePath() + QStringLiteral("/ffprobe");
  return QFileInfo::exists(probe) ? probe : QString();
}

QJsonObject probe(const QString& file) {
  QProcess p;
  p.start(ffprobe(),
          {"-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=codec_name,profile,pix_fmt,time_base:packet=pts", "-of", "json", file});
  p.waitForFinished(TestSupport::hangGuardMs());
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Frame `n` of `file` as straight RGBA bytes, the way a player reads it.
QByteArray rgbaFrame(const QString& file, int n, QSize size) {
  const QByteArray out = MediaFiles::frameNumber(file, n, QStringLiteral("rgba"));
  return out.size() == size.width() * size.height() * 4 ? out : QByteArray();
}

TEST(BakeWriter, FramesAreTimedOnThe600GridInProRes4444WithAlpha) {
  if (ffprobe().isEmpty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  EXPECT_EQ(BakeWriter::timeValue(45, 30), 900);
  EXPECT_EQ(BakeWriter::timeValue(1, 24), 25);
  EXPECT_EQ(BakeWriter::timeValue(1, 29.97), 20);

  QTemporaryDir dir;
  const QString file = dir.filePath("bake.mov");
  const QSize size(64, 32);
  auto opened = BakeWriter::open(file, size.width(), size.height(), 30);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BakeWriter>>(opened));
  BakeWriter& writer = *std::get<std::unique_ptr<BakeWriter>>(opened);
  for (int f = 0; f <= 45; ++f) {
    // Left half clear, right quarter opaque red, the quarter between half
    // transparent red; frame 1 comes at twice the size.
    const int scale = f == 1 ? 2 : 1;
    QImage picture(size * scale, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(32 * scale, 0, 16 * scale, 32 * scale, QColor(255, 0, 0, 128));
    painter.fillRect(48 * scale, 0, 16 * scale, 32 * scale, QColor(255, 0, 0));
    painter.end();
    ASSERT_FALSE(writer.append(picture, f)) << f;
  }
  EXPECT_TRUE(writer.append(QImage(size, QImage::Format_ARGB32_Premultiplied), 45))
      << "frames come in increasing order";
  ASSERT_FALSE(writer.finish());

  const QJsonObject info = probe(file);
  const QJsonObject stream = info["streams"].toArray().first().toObject();
  EXPECT_EQ(stream["codec_name"].toString(), "prores");
  EXPECT_EQ(stream["profile"].toString(), "4444");
  EXPECT_TRUE(stream["pix_fmt"].toString().startsWith("yuva444p"))
      << stream["pix_fmt"].toString().toStdString();
  EXPECT_EQ(stream["time_base"].toString(), "1/600");
  const QJsonArray packets = info["packets"].toArray();
  ASSERT_EQ(packets.size(), 46);
  EXPECT_EQ(packets[45].toObject()["pts"].toInt(), 900);
  EXPECT_EQ(packets[1].toObject()["pts"].toInt(), 20);

  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    const QByteArray rgba = rgbaFrame(file, n, size);
    ASSERT_FALSE(rgba.isEmpty());
    auto at = [&](int x, int y, int c) { return int(uchar(rgba[(y * size.width() + x) * 4 + c])); };
    EXPECT_EQ(at(8, 16, 3), 0) << "transparent stays transparent";
    EXPECT_NEAR(at(56, 16, 3), 255, 1);
    EXPECT_NEAR(at(56, 16, 0), 255, 3);
    EXPECT_NEAR(at(40, 16, 3), 128, 2);
    EXPECT_NEAR(at(40, 16, 0), 255, 4) << "a half-transparent red reads back red, not darkened";
  }
}

TEST(BakeWriter, StillsOfTheMovieKeepItsAlphaPremultiplied) {
  QTemporaryDir dir;
  const QString file = dir.filePath("still.mov");
  auto opened = BakeWriter::open(file, 64, 32, 12);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BakeWriter>>(opened));
  BakeWriter& writer = *std::get<std::unique_ptr<BakeWriter>>(opened);
  for (int f = 0; f < 3; ++f) {
    QImage picture(64, 32, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(32, 0, 16, 32, QColor(255, 0, 0, 128));
    painter.fillRect(48, 0, 16, 32, QColor(0, 0, 255));
    painter.end();
    ASSERT_FALSE(writer.append(picture, f)) << f;
  }
  ASSERT_FALSE(writer.finish());

  VideoFrameCache::clear();
  const QImage still = VideoFrameCache::exactFrame(QUrl::fromLocalFile(file), 1 / 12.0);
  ASSERT_FALSE(still.isNull());
  EXPECT_EQ(still.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(still.size(), QSize(64, 32));
  const QRgb clear = still.pixel(8, 16), half = still.pixel(40, 16), blue = still.pixel(56, 16);
  EXPECT_EQ(qAlpha(clear), 0) << "the clear half stays see-through";
  EXPECT_EQ(qRed(clear) + qGreen(clear) + qBlue(clear), 0);
  EXPECT_NEAR(qAlpha(blue), 255, 1);
  EXPECT_NEAR(qBlue(blue), 255, 3);
  // Premultiplied: half-transparent red holds about half the red, once.
  EXPECT_NEAR(qAlpha(half), 128, 2);
  EXPECT_NEAR(qRed(half), 128, 4);
  EXPECT_LE(qGreen(half) + qBlue(half), 6);
  VideoFrameCache::clear();
}

TEST(BakeWriter, AFileThatCannotBeWrittenIsAWriterFailure) {
  auto opened = BakeWriter::open("/nonexistent-folder/x/bake.mov", 64, 32, 30);
  ASSERT_TRUE(std::holds_alternative<WebMotionBaker::BakeError>(opened));
  EXPECT_TRUE(std::get<WebMotionBaker::BakeError>(opened).errorDescription().startsWith(
      "movie could not be written: "));
}

}  // namespace
