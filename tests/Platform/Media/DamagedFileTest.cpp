// Cut and scrambled copies of valid files: every read must end in a result
// (a picture or an error), never a crash or a hang.

#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/StillFrame.h"

#include "MediaFixtures.h"
#include "support/MediaFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Copies of `bytes`: cut at several lengths, and with runs of bytes
// overwritten at fixed pseudo-random places.
QList<QByteArray> damagedCopies(const QByteArray& bytes) {
  QList<QByteArray> copies;
  const qsizetype n = bytes.size();
  for (qsizetype cut : {qsizetype(8), qsizetype(64), n / 4, n / 2, n * 3 / 4, n - 1})
    copies << bytes.left(cut);
  std::mt19937 random(7);
  for (int copy = 0; copy < 6; ++copy) {
    QByteArray scrambled = bytes;
    for (int run = 0; run < 4; ++run) {
      const qsizetype at = qsizetype(random() % quint32(n));
      for (qsizetype i = at; i < std::min(n, at + 16); ++i) scrambled[i] = char(random());
    }
    copies << scrambled;
  }
  return copies;
}

TEST(DamagedFiles, EndInAResult) {
  for (const char* fixture :
       {"h264_aac.mp4", "prores.mov", "sine.wav", "still.png", "still.jpg", "cover.mp3"}) {
    const QByteArray bytes = MediaFiles::readAll(MediaFixtures::path(fixture));
    ASSERT_FALSE(bytes.isEmpty()) << fixture;
    int index = 0;
    for (const QByteArray& copy : damagedCopies(bytes)) {
      const QString name =
          QStringLiteral("damaged-%1-%2").arg(index++).arg(QString::fromLatin1(fixture));
      SCOPED_TRACE(name.toStdString());
      const QString path = MediaFixtures::writeFile(name, copy);
      const auto info = MediaProbe::probe(path);
      if (!info.ok()) {
        EXPECT_FALSE(info.error().message.isEmpty());
      }
      const auto picture = StillFrame::frame(path, 0.5, QSize(64, 64));
      if (picture.ok()) {
        EXPECT_FALSE(picture.value().isNull());
        EXPECT_LE(picture.value().width(), 64);
        EXPECT_LE(picture.value().height(), 64);
      } else {
        EXPECT_FALSE(picture.error().message.isEmpty());
      }
    }
  }
}

}  // namespace
