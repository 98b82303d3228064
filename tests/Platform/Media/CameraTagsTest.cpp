// The camera make and model MediaProbe reads: a movie's tags (plain and
// QuickTime keys) and a still's EXIF block.

#include "Platform/Media/ExifTags.h"
#include "Platform/Media/MediaProbe.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QString dir() {
  const QString d = TestSupport::sandboxRoot() + "/camera-tags";
  QDir().mkpath(d);
  return d;
}

// A JPEG whose APP1 block carries IFD0 Make and Model (little-endian TIFF).
QByteArray jpegWithExif(const QByteArray& make, const QByteArray& model) {
  QByteArray tiff("II*\0", 4);
  const auto u16 = [&](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    tiff.append(b, 2);
  };
  const auto u32 = [&](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    tiff.append(b, 4);
  };
  u32(8);  // IFD0
  u16(2);
  const quint32 data = 8 + 2 + 2 * 12 + 4;
  u16(0x010F);  // Make
  u16(2);       // ASCII
  u32(make.size() + 1);
  u32(data);
  u16(0x0110);  // Model
  u16(2);
  u32(model.size() + 1);
  u32(data + make.size() + 1);
  u32(0);  // no next IFD
  tiff.append(make).append('\0').append(model).append('\0');

  QByteArray app1("\xFF\xE1", 2);
  const quint16 length = quint16(2 + 6 + tiff.size());
  app1.append(char(length >> 8)).append(char(length & 0xFF));
  app1.append(QByteArray("Exif\0\0", 6)).append(tiff);

  QImage picture(32, 16, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

TEST(CameraTags, MovieTagsOfEveryKind) {
  struct Case {
    const char* name;
    QStringList tags;
    const char* make;
    const char* model;
  };
  const Case cases[] = {
      {"plain.mov",
       {"-metadata", "make=Panasonic", "-metadata", "model=DC-GH5"},
       "Panasonic",
       "DC-GH5"},
      {"quicktime.mov",
       {"-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.make=Apple",
        "-metadata", "com.apple.quicktime.model=iPhone 12"},
       "Apple",
       "iPhone 12"},
      {"android.mp4",
       {"-movflags", "use_metadata_tags", "-metadata", "com.android.manufacturer=Google",
        "-metadata", "com.android.model=Pixel 7"},
       "Google",
       "Pixel 7"},
      {"none.mp4", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir() + '/' + c.name;
    QStringList args{"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=10", "-t", "0.5"};
    args << c.tags << "-c:v"
         << "libx264"
         << "-pix_fmt"
         << "yuv420p" << path;
    if (!TestSupport::runFfmpeg(args)) GTEST_SKIP() << "ffmpeg could not make the clip";
    const auto info = MediaProbe::probe(path);
    ASSERT_TRUE(info) << info.error().message.toStdString();
    EXPECT_EQ(info.value().cameraMake.value_or(QString()).toStdString(), c.make);
    EXPECT_EQ(info.value().cameraModel.value_or(QString()).toStdString(), c.model);
  }
}

TEST(CameraTags, StillsExif) {
  const QString path = dir() + "/P1000123.JPG";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(jpegWithExif("Panasonic", "DC-GH5"));
  file.close();
  const ExifTags::Camera camera = ExifTags::camera(path);
  EXPECT_EQ(camera.make, QStringLiteral("Panasonic"));
  EXPECT_EQ(camera.model, QStringLiteral("DC-GH5"));
  const auto info = MediaProbe::probe(path);
  ASSERT_TRUE(info) << info.error().message.toStdString();
  EXPECT_TRUE(info.value().isImage);
  EXPECT_EQ(info.value().cameraMake, QStringLiteral("Panasonic"));
  EXPECT_EQ(info.value().cameraModel, QStringLiteral("DC-GH5"));

  // No EXIF, an unreadable file, a missing one: nothing, no failure.
  QImage plain(8, 8, QImage::Format_RGB32);
  plain.fill(Qt::red);
  const QString bare = dir() + "/bare.jpg";
  ASSERT_TRUE(plain.save(bare));
  EXPECT_EQ(ExifTags::camera(bare), ExifTags::Camera{});
  EXPECT_EQ(ExifTags::camera(dir() + "/missing.jpg"), ExifTags::Camera{});
  QFile junk(dir() + "/junk.jpg");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("\xFF\xD8\xFF\xE1\x00\x10garbage");
  junk.close();
  EXPECT_EQ(ExifTags::camera(junk.fileName()), ExifTags::Camera{});
}

}  // namespace
