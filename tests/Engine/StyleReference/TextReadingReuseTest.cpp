// Frames that look the same as the last frame read take its reading instead
// of going to the recogniser again: the lines of the typography summary and
// of the text systems are those each frame gives read on its own, with
// fewer pictures read, inside a batch and across batches.

#include "Engine/StyleReference/OnScreenText.h"
#include "Engine/StyleReference/TextSystems.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include <random>

namespace {

using StyleReference::RawText;
using TextRecognizer::Line;

// A caption in white on a dark panel over a mid-tone picture, 640 × 360;
// none for an empty text.
QImage captioned(const QString& text) {
  QImage image(640, 360, QImage::Format_RGBA8888);
  image.fill(QColor(0x5a, 0x6e, 0x3a));
  if (text.isEmpty()) return image;
  const int id =
      QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0, "DejaVu Sans"));
  font.setPixelSize(24);
  QPainter p(&image);
  const QRect ink = QFontMetrics(font).tightBoundingRect(text);
  p.fillRect(ink.translated(120, 318).adjusted(-8, -8, 8, 8), QColor(22, 26, 16));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QPoint(120, 318), text);
  return image;
}

// The picture with ±2 levels of noise, as the same shot re-encoded.
QImage reencoded(QImage image) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> level(-2, 2);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < 4 * image.width(); ++x)
      if (x % 4 != 3) row[x] = uchar(std::clamp(row[x] + level(random), 0, 255));
  }
  return image;
}

// Each frame read on its own at `floor`.
QList<QList<Line>> eachAlone(const QList<QImage>& frames, double floor) {
  QList<QList<Line>> out;
  for (const QImage& f : frames) out.append(StyleReference::readLines({f}, floor));
  return out;
}

}  // namespace

TEST(TextReadingReuse, TheSummarysFramesReadOnlyWhereTheyChange) {
  const QImage morning = captioned("Morning light over the harbour");
  const QImage evening = captioned("Evening crowds by the river");
  // Morning again after evening is read again: only the last frame read counts.
  const QList<QImage> frames{morning, reencoded(morning), evening, morning};
  const QList<QList<Line>> alone = eachAlone(frames, StyleReference::kSummaryFloor);
  const qint64 before = TextRecognizer::readings();
  const QList<QList<Line>> read = StyleReference::readLines(frames, StyleReference::kSummaryFloor);
  EXPECT_EQ(TextRecognizer::readings() - before, 3);
  ASSERT_EQ(read.size(), frames.size());
  ASSERT_EQ(read[0].size(), 1);
  EXPECT_EQ(read[0][0].text, "Morning light over the harbour");
  EXPECT_EQ(read[1], read[0]);
  EXPECT_EQ(read[2], alone[2]);
  EXPECT_EQ(read[3], alone[3]);
}

TEST(TextReadingReuse, TheSystemsFramesReadOnlyWhereTheyChangeAcrossBatches) {
  const QStringList words{"Morning light over the harbour", "",
                          "Boats come home slowly",         "Evening crowds by the river",
                          "Lanterns along the quay",        "Music from the square",
                          "Rain over the rooftops",         "Bells at the old church"};
  QList<QImage> distinct;
  for (const QString& w : words) distinct.append(captioned(w));
  const QImage last = captioned("Every picture tells a story");
  // Twelve frames, nine of them differing: the eighth differing frame fills
  // a batch, so the one after it takes a reading of the batch before.
  const QList<QImage> frames{distinct[0], reencoded(distinct[0]),
                             distinct[1], distinct[2],
                             distinct[3], distinct[4],
                             distinct[5], distinct[6],
                             distinct[7], reencoded(distinct[7]),
                             last,        reencoded(last)};
  const double seconds = 12;
  const QList<double> times = StyleReference::systemFrameTimes(seconds);
  ASSERT_EQ(times.size(), frames.size());

  // What reading every frame on its own gives.
  const QList<QList<Line>> alone = eachAlone(frames, StyleReference::kSystemsFloor);
  QList<RawText> lines;
  StyleReference::SpecimenTable specimens;
  for (qsizetype i = 0; i < frames.size(); ++i)
    for (const Line& l : alone[i]) {
      const RawText raw{times[i], l.box, l.text, l.confidence, int(alone[i].size())};
      lines.append(raw);
      StyleReference::offer(specimens, raw, frames[i]);
    }
  const StyleReference::SystemsRead expected =
      StyleReference::systemsOf(lines, std::move(specimens), seconds);
  ASSERT_FALSE(expected.systems.isEmpty());

  const qint64 before = TextRecognizer::readings();
  StyleReference::SystemsReading reading(seconds);
  for (qsizetype i = 0; i < frames.size(); ++i) reading.add(times[i], frames[i]);
  const StyleReference::SystemsRead read = reading.finish();
  EXPECT_EQ(TextRecognizer::readings() - before, 9);
  EXPECT_EQ(read.systems, expected.systems);
  ASSERT_EQ(read.specimens.size(), expected.specimens.size());
  for (const auto& [band, entry] : expected.specimens) {
    SCOPED_TRACE(band);
    ASSERT_TRUE(read.specimens.contains(band));
    const StyleReference::SpecimenEntry& got = read.specimens.at(band);
    EXPECT_EQ(got.string, entry.string);
    EXPECT_EQ(got.time, entry.time);
    EXPECT_EQ(got.image, entry.image);
  }
  EXPECT_TRUE(read.systems.first().samples.contains("Morning light over the harbour"));
}
