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

namespace {

QString familyOf(const QString& file) {
  const int id = QFontDatabase::addApplicationFont(file);
  return QFontDatabase::applicationFontFamilies(id).value(0);
}

struct DrawnLine {
  QString text;
  QRectF box;  // the ink's box, normalised, origin bottom left
};

// Two lines in `family` at `height` px high (16:9), dark ink on light paper
// or light on dark, with the boxes of the ink as drawn.
std::pair<QImage, QList<DrawnLine>> page(const QString& family, int height, bool lightOnDark) {
  const int width = height * 16 / 9;
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(lightOnDark ? QColor(18, 20, 28) : QColor(238, 234, 226));
  QFont font(family);
  font.setPixelSize(height / 10);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(lightOnDark ? QColor(245, 245, 240) : QColor(20, 22, 30));
  const QFontMetrics metrics(font);
  QList<DrawnLine> drawn;
  const QList<std::pair<QString, double>> lines{{"Harbour Lights Tonight", 0.3},
                                                {"Second Street Market", 0.7}};
  for (const auto& [text, baseline] : lines) {
    const QPoint at(width / 12, int(baseline * height));
    p.drawText(at, text);
    const QRectF ink = metrics.tightBoundingRect(text).translated(at);
    drawn.append({text, QRectF(ink.left() / width, 1 - ink.bottom() / height, ink.width() / width,
                               ink.height() / height)});
  }
  return {image, drawn};
}

}  // namespace

TEST(TextRecognizerTest, ReadsEachFamilyEitherWayRoundAtBothSizesWithItsBox) {
  const QStringList families{familyOf("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                             familyOf("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf"),
                             familyOf("/usr/share/fonts/opentype/inter/Inter-Regular.otf")};
  struct Case {
    QString family;
    int height;
    bool lightOnDark;
  };
  QList<Case> cases;
  QList<QImage> images;
  QList<QList<DrawnLine>> drawn;
  for (const QString& family : families) {
    ASSERT_FALSE(family.isEmpty());
    for (const int height : {360, 1080})
      for (const bool light : {false, true}) {
        auto [image, lines] = page(family, height, light);
        cases.append({family, height, light});
        images.append(image);
        drawn.append(lines);
      }
  }
  TextRecognizer::Options options;
  options.upscale = TextRecognizer::frameUpscale();
  options.invertedPass = true;
  options.localThreshold = true;
  const int madeBefore = TextRecognizer::enginesMade();
  const QList<QList<TextRecognizer::Line>> read = TextRecognizer::recognizeAll(images, options);
  ASSERT_EQ(read.size(), images.size());
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE((c.family + QStringLiteral(" %1 px %2")
                                 .arg(c.height)
                                 .arg(c.lightOnDark ? "light on dark" : "dark on light"))
                     .toStdString());
    ASSERT_EQ(read[i].size(), drawn[i].size());
    for (qsizetype j = 0; j < drawn[i].size(); ++j) {
      const TextRecognizer::Line& line = read[i][j];
      const QRectF want = drawn[i][j].box;
      EXPECT_EQ(line.text, drawn[i][j].text);
      EXPECT_NEAR(line.box.left(), want.left(), 0.02);
      EXPECT_NEAR(line.box.right(), want.right(), 0.02);
      EXPECT_NEAR(line.box.top(), want.top(), 0.02);        // the lower edge
      EXPECT_NEAR(line.box.bottom(), want.bottom(), 0.02);  // the upper edge
      EXPECT_GT(line.wordConfidence, 0.5);
      EXPECT_LE(line.wordConfidence, 1.0);
    }
  }
  // One engine per pool thread, made once for the whole batch.
  EXPECT_LE(TextRecognizer::enginesMade() - madeBefore, TextRecognizer::poolThreads());
  EXPECT_LE(TextRecognizer::enginesAlive(), TextRecognizer::poolThreads());
  EXPECT_FALSE(TextRecognizer::engineOnThisThread()) << "the waiting thread read nothing itself";
  EXPECT_GE(TextRecognizer::poolThreads(), 1);
  EXPECT_LE(TextRecognizer::poolThreads(), 4);
}

TEST(TextRecognizerTest, UpscaleRulesEnlargeOnlyWhatTheyName) {
  const TextRecognizer::Upscale frames = TextRecognizer::frameUpscale();
  const TextRecognizer::Upscale crops = TextRecognizer::Upscale::widthBelow(1000, 1600);
  struct Case {
    TextRecognizer::Upscale rule;
    QSize given;
    QSize read;
  };
  const QList<Case> cases{
      {frames, {640, 360}, {1280, 720}}, {frames, {960, 539}, {1920, 1078}},
      {frames, {960, 540}, {960, 540}},  {frames, {1920, 1080}, {1920, 1080}},
      {crops, {800, 200}, {1600, 400}},  {crops, {999, 37}, {1600, 59}},
      {crops, {1000, 300}, {1000, 300}}, {TextRecognizer::Upscale{}, {100, 20}, {100, 20}},
  };
  for (const Case& c : cases) {
    QImage picture(c.given, QImage::Format_RGBA8888);
    picture.fill(Qt::white);
    EXPECT_EQ(c.rule.applied(picture).size(), c.read) << c.given.width() << "x" << c.given.height();
  }
  EXPECT_TRUE(frames.applied(QImage()).isNull());
}

TEST(TextRecognizerTest, AReadingHandsBackThePictureItRead) {
  const QImage image = lettering({800, 200}, {{"Small sign", 140}}, 60);
  TextRecognizer::Options options;
  options.upscale = TextRecognizer::Upscale::widthBelow(1000, 1600);
  const TextRecognizer::Reading reading = TextRecognizer::read(image, options);
  EXPECT_EQ(reading.picture.size(), QSize(1600, 400));
  ASSERT_EQ(reading.lines.size(), 1);
  EXPECT_EQ(reading.lines.first().text, "Small sign");
  // Normalised boxes do not change with the picture's size.
  EXPECT_NEAR(reading.lines.first().box.x(), 60.0 / 800, 0.02);
}

TEST(TextRecognizerTest, LocalThresholdKeepsACaptionOnItsPanel) {
  // White lettering on a dark bar over a mid-tone picture: one threshold
  // for the whole picture puts the lettering with the picture.
  QImage image(640, 360, QImage::Format_RGBA8888);
  image.fill(QColor(0x5a, 0x6e, 0x3a));
  QFont font(familyOf("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  font.setPixelSize(24);
  {
    QPainter p(&image);
    const QRect ink = QFontMetrics(font).tightBoundingRect("Morning light over the harbour");
    p.fillRect(ink.translated(134, 318).adjusted(-8, -8, 8, 8), QColor(22, 26, 16));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPoint(134, 318), "Morning light over the harbour");
  }
  TextRecognizer::Options options;
  options.upscale = TextRecognizer::frameUpscale();
  options.localThreshold = true;
  const QList<TextRecognizer::Line> lines = TextRecognizer::recognizeNow(image, options);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.first().text, "Morning light over the harbour");
  EXPECT_NEAR(lines.first().box.y(), 1 - 324.0 / 360, 0.03);
}

// A reading started and not waited for gives, once taken, what reading at
// once gives; taken again, nothing; dropped untaken, it still ends without
// harm to the readings after it.
TEST(TextRecognizerTest, AReadingLeftRunningGivesItsLinesWhenTaken) {
  const QImage morning = lettering({1200, 400}, {{"MORNING LIGHT", 300}}, 96);
  const QImage blank = lettering({600, 200}, {}, 48);
  TextRecognizer::Later later = TextRecognizer::recognizeLater({morning, QImage(), blank, morning});
  { TextRecognizer::Later dropped = TextRecognizer::recognizeLater({morning, morning, morning}); }
  const QList<QList<TextRecognizer::Line>> lines = later.take();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], TextRecognizer::recognizeNow(morning));
  ASSERT_EQ(lines[0].size(), 1);
  EXPECT_EQ(lines[0][0].text, "MORNING LIGHT");
  EXPECT_TRUE(lines[1].isEmpty());
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_EQ(lines[3], lines[0]);
  const QList<QList<TextRecognizer::Line>> again = later.take();
  ASSERT_EQ(again.size(), 4);
  EXPECT_TRUE(again[0].isEmpty());
  EXPECT_TRUE(TextRecognizer::recognizeLater({}).take().isEmpty());
}
