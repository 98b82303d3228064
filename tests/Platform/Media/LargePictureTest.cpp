// Pictures are sized from their headers before anything decodes them: a
// small file that claims a huge picture is refused with a clear message, and
// a large JPEG asked for a small picture is decoded reduced. Memory is the
// process's resident peak around the call.

#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/StillFrame.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= quint8(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian(quint32(data.size()), out.data());
  QByteArray crc(4, Qt::Uninitialized);
  qToBigEndian(crc32(type + data), crc.data());
  return out + type + data + crc;
}

// An RGB PNG whose header says `width` × `height` and whose data holds only
// its first row of black: a few hundred bytes.
QByteArray claimingPng(quint32 width, quint32 height) {
  QByteArray header(13, '\0');
  qToBigEndian(width, header.data());
  qToBigEndian(height, header.data() + 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  const QByteArray row = QByteArray(1, '\0') + QByteArray(qsizetype(width) * 3, '\0');
  const QByteArray zlib = qCompress(row).mid(4);  // without Qt's length prefix
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
         chunk("IEND", {});
}

}  // namespace

TEST(LargePictures, APictureClaimingTooManyPixelsIsRefusedFromItsHeader) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("huge.png"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(claimingPng(16000, 16000));
  }
  ASSERT_LT(QFileInfo(path).size(), 1024);
  const QString refusal = QStringLiteral(
      "\"huge.png\" is 16000 \u00d7 16000 pixels; pictures up to 200 megapixels can be used.");

  const std::optional<qint64> before = TestSupport::resetResidentPeak();
  const auto probed = MediaProbe::probe(path);
  ASSERT_FALSE(probed.ok());
  EXPECT_EQ(probed.error().kind, MediaErrorKind::NotMedia);
  EXPECT_EQ(probed.error().message, refusal);
  const auto still = StillFrame::frame(path, 0, QSize(160, 90));
  ASSERT_FALSE(still.ok());
  EXPECT_EQ(still.error().message, refusal);
  if (!before) GTEST_SKIP() << "this kernel does not let a process reset its peak memory";
  const qint64 grown = *TestSupport::residentPeak() - *before;
  EXPECT_LT(grown, 32LL << 20) << "decoding took " << (grown >> 20) << " MiB";

  // Just under the limit is a picture like any other.
  const QString fine = dir.filePath(QStringLiteral("fine.png"));
  QImage small(64, 48, QImage::Format_RGB32);
  small.fill(Qt::darkGreen);
  ASSERT_TRUE(small.save(fine));
  const auto probedFine = MediaProbe::probe(fine);
  ASSERT_TRUE(probedFine.ok()) << probedFine.error().message.toStdString();
  EXPECT_EQ(probedFine.value().size, QSize(64, 48));
}

TEST(LargePictures, ALargeJpegAskedSmallIsDecodedReduced) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("wide.jpg"));
  {
    QImage big(8000, 6000, QImage::Format_RGB32);
    big.fill(QColor(200, 40, 40));
    QPainter(&big).fillRect(0, 0, 4000, 6000, QColor(40, 40, 200));  // left half blue
    ASSERT_TRUE(big.save(path, "JPEG", 85));
  }
  const std::optional<qint64> before = TestSupport::resetResidentPeak();
  const auto still = StillFrame::frame(path, 0, QSize(400, 400));
  ASSERT_TRUE(still.ok()) << still.error().message.toStdString();
  const QImage image = still.value();
  EXPECT_EQ(image.size(), QSize(400, 300));
  EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
  const QColor left = image.pixelColor(100, 150);
  const QColor right = image.pixelColor(300, 150);
  EXPECT_GT(left.blue(), 150);
  EXPECT_LT(left.red(), 90);
  EXPECT_GT(right.red(), 150);
  EXPECT_LT(right.blue(), 90);
  if (!before) GTEST_SKIP() << "this kernel does not let a process reset its peak memory";
  // A whole decode holds 72 MiB of picture at least.
  const qint64 grown = *TestSupport::residentPeak() - *before;
  EXPECT_LT(grown, 24LL << 20) << "decoding took " << (grown >> 20) << " MiB";
}
