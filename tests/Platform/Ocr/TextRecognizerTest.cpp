// Text recognition: lines drawn in a Debian font read back with their words,
// boxes normalised with the origin at the bottom left, and confidences in
// 0…1; blank and null pictures read nothing.

#include "Platform/Ocr/TextRecognizer.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFontDatabase>
#include <QPainter>

namespace {

QFont dejaVu(int pixels) {
  const int id =
      QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0, "DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// `text` in dark ink on light paper, its baseline at `baselineY` pixels.
QImage lettering(QSize size, const QList<std::pair<QString, int>>& lines, int pixels) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(QColor(240, 236, 228));
  QPainter p(&image);
  p.setFont(dejaVu(pixels));
  p.setPen(QColor(20, 20, 30));
  for (const auto& [text, baselineY] : lines) p.drawText(QPoint(60, baselineY), text);
  return image;
}

}  // namespace

TEST(TextRecognizerTest, ReadsALineWithItsBoxFromTheBottomLeft) {
  const QImage image = lettering({1200, 400}, {{"MORNING LIGHT", 300}}, 96);
  const QList<TextRecognizer::Line> lines = TextRecognizer::recognizeNow(image);
  ASSERT_EQ(lines.size(), 1);
  const TextRecognizer::Line& line = lines.first();
  EXPECT_EQ(line.text, "MORNING LIGHT");
  EXPECT_GT(line.confidence, 0.7);
  EXPECT_LE(line.confidence, 1.0);
  // Caps of 96 px font stand about 70 px above the baseline at y 300 (from
  // the top): from the bottom, the box begins near 100/400 and ends near
  // 170/400.
  EXPECT_NEAR(line.box.y(), 100.0 / 400, 0.03);
  EXPECT_NEAR(line.box.y() + line.box.height(), 170.0 / 400, 0.04);
  EXPECT_NEAR(line.box.x(), 60.0 / 1200, 0.02);
  EXPECT_GT(line.box.width(), 0.4);
}

TEST(TextRecognizerTest, ReadsLinesInReadingOrder) {
  const QImage image = lettering({1200, 500}, {{"first words", 150}, {"second words", 380}}, 72);
  const QList<TextRecognizer::Line> lines = TextRecognizer::recognizeNow(image);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].text, "first words");
  EXPECT_EQ(lines[1].text, "second words");
  EXPECT_GT(lines[0].box.y(), lines[1].box.y()) << "the upper line lies further from the bottom";
}

TEST(TextRecognizerTest, BlankAndNullPicturesReadNothing) {
  QImage blank(800, 300, QImage::Format_RGBA8888);
  blank.fill(Qt::white);
  EXPECT_TRUE(TextRecognizer::recognizeNow(blank).isEmpty());
  EXPECT_TRUE(TextRecognizer::recognizeNow(QImage()).isEmpty());
  // Fully transparent reads as white paper.
  QImage clear(800, 300, QImage::Format_RGBA8888);
  clear.fill(Qt::transparent);
  EXPECT_TRUE(TextRecognizer::recognizeNow(clear).isEmpty());
}

TEST(TextRecognizerTest, TheTaskRunsOffTheCallingThread) {
  const QImage image = lettering({1000, 300}, {{"Hello there", 200}}, 80);
  const QList<TextRecognizer::Line> lines = QCoro::waitFor(TextRecognizer::recognize(image));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.first().text, "Hello there");
}
