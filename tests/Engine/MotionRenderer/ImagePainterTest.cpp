// Image layers (reading, turning, scaling, caching, unreadable files) and
// the chroma key (the cube, the kernel over 8-bit pictures, the store of
// key colours).

#include "Engine/MotionRenderer/ChromaKey.h"
#include "Engine/MotionRenderer/ImagePainter.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "MotionRenderFixtures.h"
#include "Platform/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cmath>
#include <mutex>

using namespace MotionRenderFixtures;
using MotionRenderer::Picture;

namespace {

QString writePicture(const QString& name, const QImage& image) {
  const QString path = TestSupport::sandboxRoot() + "/" + name;
  EXPECT_TRUE(image.save(path));
  return path;
}

MotionLayer imageLayer(double sizeRel = 0.25) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::image;
  l.assetId = "photo";
  l.sizeRel = sizeRel;
  return l;
}

float alphaOfCell(const ChromaKey::Cube& cube, int r, int g, int b) {
  return cube[((size_t(b) * 32 + size_t(g)) * 32 + size_t(r)) * 4 + 3];
}

TEST(ImagePainter, APhotoIsScaledToSizeRelAndCachedPerKeyColour) {
  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(Qt::green);
  const std::optional<Picture> p = MotionRenderer::imageLayer(
      QUrl::fromLocalFile(writePicture("photo.png", photo)), imageLayer(0.25), QSize(1920, 1080));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->extent(), QRectF(0, 0, 480, 360));
  EXPECT_EQ(p->image.size(), QSize(4000, 3000)) << "the full picture, scaled when drawn";

  const QString path = writePicture("small.png", photo.copy(0, 0, 400, 300));
  const QUrl url = QUrl::fromLocalFile(path);
  MotionLayer l = imageLayer(0.25);
  ASSERT_TRUE(MotionRenderer::imageLayer(url, l, QSize(1920, 1080)));
  l.chromaKeyHex = "#00FF00";
  const std::optional<Picture> keyed = MotionRenderer::imageLayer(url, l, QSize(1920, 1080));
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->extent(), QRectF(0, 0, 480, 360));
  EXPECT_EQ(qAlpha(keyed->image.pixel(10, 10)), 0) << "green keyed out";
  EXPECT_EQ(qAlpha(MotionRenderer::imageCache().object(path + "|-")->image.pixel(10, 10)), 255);
  EXPECT_EQ(qAlpha(MotionRenderer::imageCache().object(path + "|#00FF00")->image.pixel(10, 10)), 0);

  l.chromaKeyHex = "green";
  const std::optional<Picture> unparsed = MotionRenderer::imageLayer(url, l, QSize(1920, 1080));
  ASSERT_TRUE(unparsed);
  EXPECT_EQ(qAlpha(unparsed->image.pixel(10, 10)), 255) << "a key that does not parse keys nothing";
  EXPECT_TRUE(MotionRenderer::imageCache().object(path + "|green"));
}

// A JPEG file whose EXIF orientation asks for a quarter turn clockwise.
QString turnedJpeg(const QString& name, const QImage& image) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "JPEG", 95));
  // APP1 "Exif": a big-endian TIFF header and one IFD entry, orientation
  // (0x0112, SHORT) = 6.
  const QByteArray tiff = QByteArray::fromHex(
      "4d4d002a00000008"
      "0001"
      "011200030000000100060000"
      "00000000");
  QByteArray app1 = QByteArray::fromHex("ffe1");
  const int length = 2 + 6 + int(tiff.size());
  app1.append(char(length >> 8)).append(char(length & 0xff));
  app1.append(QByteArray("Exif\0\0", 6)).append(tiff);
  jpeg.insert(2, app1);
  const QString path = TestSupport::sandboxRoot() + "/" + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(jpeg);
  return path;
}

TEST(ImagePainter, PicturesAreTurnedAsTheFileSays) {
  QImage wide(40, 20, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 4; ++x) wide.setPixel(x, y, qRgb(255, 0, 0));  // red left side
  const QString path = turnedJpeg("turned.jpg", wide);
  ASSERT_EQ(QImageReader(path).read().size(), QSize(40, 20)) << "as stored";
  const QImage read = MotionRenderer::readPicture(path);
  ASSERT_EQ(read.size(), QSize(20, 40)) << "turned a quarter";
  EXPECT_GT(qRed(read.pixel(10, 1)), 200) << "the left side is now at the top";
  EXPECT_LT(qRed(read.pixel(10, 38)), 60);
}

TEST(ImagePainter, FormatsQtCannotReadGoThroughTheStillReader) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QString path = TestSupport::sandboxRoot() + "/still.tif";
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=0xff0000:s=64x32:d=1", "-frames:v", "1", path}));
  const QImage read = MotionRenderer::readPicture(path);
  ASSERT_EQ(read.size(), QSize(64, 32));
  EXPECT_EQ(read.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_GT(qRed(read.pixel(5, 5)), 240);
}

TEST(ImagePainter, AnUnreadablePictureDrawsNothingAndIsLoggedOnce) {
  QStringList lines;
  std::mutex lock;
  Log::setSink([&](const QString& line) {
    std::lock_guard g(lock);
    lines << line;
  });
  const QString missing = TestSupport::sandboxRoot() + "/not-there.png";
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(
        MotionRenderer::imageLayer(QUrl::fromLocalFile(missing), imageLayer(), QSize(200, 100)));
  Log::setSink(nullptr);
  EXPECT_EQ(lines.filter("not-there.png").size(), 1) << "one line per file, not per frame";

  // The rest of the frame is drawn.
  const auto urls = [&](const QString&) -> std::optional<QUrl> {
    return QUrl::fromLocalFile(missing);
  };
  const QImage frame =
      render(spec({imageLayer(), rect(0.5, 0.5, 0.1)}), QSize(200, 100), 0.5, false, urls);
  EXPECT_EQ(alphaAt(frame, 100, 50), 255);
}

TEST(ChromaKey, TheGreenCube) {
  const std::shared_ptr<const ChromaKey::Cube> cube = ChromaKey::makeCube(0, 1, 0);
  ASSERT_EQ(cube->size(), 131072u);
  struct Case {
    const char* name;
    int r, g, b;
    float alpha;
  } cases[] = {
      {"the key itself", 0, 31, 0, 0},
      {"within 0.14 (4/31 = 0.129)", 4, 31, 0, 0},
      {"within 0.14 on two axes (3, 3: 0.137)", 3, 28, 0, 0},
      {"the soft edge: (7, 1)/31 = 0.228", 7, 31, 1, (std::sqrt(50.0f) / 31 - 0.14f) / 0.18f},
      {"past 0.32 (10/31 = 0.323)", 10, 31, 0, 1},
      {"white, 1.41 away", 31, 31, 31, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(alphaOfCell(*cube, c.r, c.g, c.b), c.alpha, 1e-5);
  }
  // Entries are premultiplied; white is untouched.
  const size_t white = ((31u * 32 + 31) * 32 + 31) * 4;
  EXPECT_EQ((std::vector<float>(cube->begin() + long(white), cube->begin() + long(white) + 4)),
            (std::vector<float>{1, 1, 1, 1}));
  EXPECT_NEAR(ChromaKey::makeCube(0.23, 1, 0)->at(size_t(31 * 32) * 4 + 3), 0.5, 1e-5)
      << "a cell at distance 0.23 is half keyed";
  EXPECT_EQ(ChromaKey::keyText(QColor(0, 255, 0)), "0.0-1.0-0.0");
}

TEST(ChromaKey, KeyingAPictureKeepsItsAlpha) {
  QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
  image.setPixel(0, 0, qRgb(0, 255, 0));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  image.setPixel(2, 0, qRgba(128, 0, 0, 128));  // half-covered red
  image.setPixel(3, 0, qRgba(0, 0, 0, 0));
  const QImage keyed = ChromaKey::apply(image, QColor(0, 255, 0));
  EXPECT_EQ(keyed.pixel(0, 0), qRgba(0, 0, 0, 0)) << "green is keyed out";
  EXPECT_EQ(keyed.pixel(1, 0), qRgb(255, 255, 255)) << "white untouched";
  EXPECT_EQ(keyed.pixel(2, 0), qRgba(128, 0, 0, 128)) << "alpha kept where the cube keeps";
  EXPECT_EQ(keyed.pixel(3, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0)) << "the source picture is not changed";
}

TEST(ChromaKey, TenKeyColoursEmptyTheStoreOnce) {
  ChromaKey::clearCache();
  const int before = ChromaKey::timesEmptied();
  QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
  pixel.fill(Qt::white);
  for (int i = 0; i < 10; ++i) (void)ChromaKey::apply(pixel, QColor(i * 20, 255, 0));
  EXPECT_EQ(ChromaKey::timesEmptied(), before + 1);
  EXPECT_EQ(ChromaKey::cachedKeys(), QStringList{ChromaKey::keyText(QColor(180, 255, 0))})
      << "it holds the cube made since";
  (void)ChromaKey::apply(pixel, QColor(180, 255, 0));
  EXPECT_EQ(ChromaKey::timesEmptied(), before + 1) << "a known colour is found";
}

}  // namespace
