// The embedder end to end on libtorch, over the tiny stand-in encoders of
// tests/support/visual (make_tiny_encoders.py says what they compute): the
// image one gives a frame's mean red, green and blue, the text one maps
// "red", "green" and "blue" onto the same three axes.

#include "Engine/Footage/VisualEmbedder.h"
#include "Engine/Footage/VisualModels.h"
#include "Platform/Inference/TorchEncoder.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualEncoder.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>

#include <cmath>

namespace {

const QString kFixtures = QStringLiteral(QOR_VISUAL_FIXTURES);

QString fixture(const QString& name) { return kFixtures + QLatin1Char('/') + name; }

float squares(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += double(x) * x;
  return float(s);
}

// The first three values, then the largest magnitude among the rest.
struct Axes {
  float r, g, b, rest;
};
Axes axes(const std::vector<float>& v) {
  float rest = 0;
  for (size_t i = 3; i < v.size(); ++i) rest = std::max(rest, std::abs(v[i]));
  return {v[0], v[1], v[2], rest};
}

class TorchEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VisualModels::forgetForTesting();
    TorchEncoder::install();
    const QString dir = VisualModels::directory();
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/tokenizer")));
    for (const char* name : {"ImageEncoder.pt", "TextEncoder.pt", "tokenizer/tokenizer.json"})
      ASSERT_TRUE(
          QFile::copy(fixture(QLatin1String(name)), dir + QLatin1Char('/') + QLatin1String(name)))
          << name;
  }

  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    VisualModels::forgetForTesting();
    VisualEncoders::install({});
    QDir(VisualModels::directory()).removeRecursively();
    UserDefaults::standard().remove(QStringLiteral("qor.visualThreads"));
  }

  static QImage filled(QColor colour, int width = 40, int height = 40) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
};

TEST_F(TorchEncoderTest, PhrasesAndFramesLandOnTheirAxes) {
  const float half = 1.0f / std::sqrt(2.0f);
  const float third = 1.0f / std::sqrt(3.0f);
  struct TextCase {
    const char* text;
    Axes expected;
  };
  const TextCase texts[] = {
      {"red", {1, 0, 0, 0}},    {"  Green ", {0, 1, 0, 0}},
      {"BLUE", {0, 0, 1, 0}},   {"red blue", {half, 0, half, 0}},
      {"purple", {0, 0, 0, 0}},  // no row of its own: zero stays zero
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.text);
    const std::vector<float> v = VisualEmbedder::embedText(QString::fromUtf8(c.text));
    ASSERT_EQ(v.size(), 768u);
    const Axes a = axes(v);
    EXPECT_NEAR(a.r, c.expected.r, 1e-6);
    EXPECT_NEAR(a.g, c.expected.g, 1e-6);
    EXPECT_NEAR(a.b, c.expected.b, 1e-6);
    EXPECT_EQ(a.rest, 0.0f);
  }

  // 16:9 with red quarters left and right of a blue half: stretched, the
  // mean is half red, half blue; a centre crop would be mostly blue, bars
  // would darken it.
  QImage wide = filled(Qt::blue, 320, 180);
  for (int y = 0; y < 180; ++y)
    for (int x : {0, 240})
      for (int dx = 0; dx < 80; ++dx) wide.setPixelColor(x + dx, y, Qt::red);
  const QList<QImage> frames{filled(Qt::red), filled(Qt::black), filled(QColor(128, 128, 128)),
                             wide, filled(QColor(30, 90, 200), 17, 93)};
  const std::vector<std::vector<float>> v = VisualEmbedder::embedImages(frames);
  ASSERT_EQ(v.size(), frames.size());
  const Axes expected[] = {
      {1, 0, 0, 0}, {0, 0, 0, 0}, {third, third, third, 0}, {half, 0, half, 0}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Axes a = axes(v[i]);
    EXPECT_NEAR(a.r, expected[i].r, 1e-5);
    EXPECT_NEAR(a.g, expected[i].g, 1e-5);
    EXPECT_NEAR(a.b, expected[i].b, 1e-5);
    EXPECT_EQ(a.rest, 0.0f);
  }
  EXPECT_EQ(squares(v[1]), 0.0f);
  for (size_t i : {0, 2, 3, 4}) EXPECT_NEAR(squares(v[i]), 1.0f, 1e-5) << i;
}

TEST_F(TorchEncoderTest, TheLoaderChecksWhatAFileSaysOfItselfAndWhatItGives) {
  const std::unique_ptr<VisualEncoder> image =
      TorchEncoder::load(fixture(QStringLiteral("ImageEncoder.pt")));
  EXPECT_EQ(image->info(), (VisualEncoderInfo{QStringLiteral("image"), 32, 768}));
  const std::unique_ptr<VisualEncoder> text =
      TorchEncoder::load(fixture(QStringLiteral("TextEncoder.pt")));
  EXPECT_EQ(text->info(), (VisualEncoderInfo{QStringLiteral("tokens"), 64, 768}));

  const QString notText = TestSupport::sandboxRoot() + QStringLiteral("/NotAModel.pt");
  {
    QFile f(notText);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a model\n");
  }
  struct Case {
    QString path;
    QString startsWith;
  };
  const Case cases[] = {
      {fixture(QStringLiteral("NoInfo.pt")),
       QStringLiteral(
           "Model problem: NoInfo.pt is not a picture-search encoder (qor-visual.json)")},
      {fixture(QStringLiteral("WrongDimension.pt")),
       QStringLiteral("Model problem: WrongDimension.pt is not a picture-search encoder")},
      {fixture(QStringLiteral("WrongTokens.pt")),
       QStringLiteral("Model problem: WrongTokens.pt is not a picture-search encoder")},
      {fixture(QStringLiteral("WrongOutput.pt")),
       QStringLiteral("Model problem: WrongOutput.pt gives no 768-value embedding")},
      {fixture(QStringLiteral("Missing.pt")),
       QStringLiteral("Model problem: Missing.pt could not be loaded: ")},
      {notText, QStringLiteral("Model problem: NotAModel.pt could not be loaded: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    try {
      TorchEncoder::load(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const VisualSearchError& e) {
      EXPECT_EQ(e.kind(), VisualSearchError::Kind::model);
      EXPECT_TRUE(e.description().startsWith(c.startsWith)) << e.description().toStdString();
    }
  }

  // A batch of the wrong size is refused, not read past its end.
  EXPECT_THROW(image->encodeImages(std::vector<float>(3 * 32 * 32), 2), VisualSearchError);
  EXPECT_THROW(text->encodeTokens(std::vector<int32_t>(63), 1), VisualSearchError);
}

TEST_F(TorchEncoderTest, TheThreadSettingSetsTorchAndOpenBlas) {
  TorchEncoder::setThreads(1);
  ASSERT_EQ(TorchEncoder::torchThreads(), 1);
  ASSERT_EQ(TorchEncoder::blasThreads(), 1) << "this process's BLAS is not OpenBLAS";
  UserDefaults::standard().setInteger(QStringLiteral("qor.visualThreads"), 2);
  VisualModels::models();
  EXPECT_EQ(TorchEncoder::torchThreads(), 2);
  EXPECT_EQ(TorchEncoder::blasThreads(), 2);
  // A thread that has not run torch yet starts with the setting too.
  EXPECT_EQ(
      QtConcurrent::blockingMapped(QList<int>{0}, [](int) { return TorchEncoder::torchThreads(); }),
      QList<int>{2});
}

TEST_F(TorchEncoderTest, OneEncoderRunsFromSeveralThreadsAtOnce) {
  const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
  const QList<std::vector<float>> got = QtConcurrent::blockingMapped(colours, [](const QColor& c) {
    QList<QImage> frames;
    for (int i = 0; i < 20; ++i) frames << filled(c);
    return VisualEmbedder::embedImages(frames).back();
  });
  for (qsizetype i = 0; i < colours.size(); ++i) {
    SCOPED_TRACE(i);
    const QColor c = colours[i];
    const float n =
        std::sqrt(float(c.red() * c.red() + c.green() * c.green() + c.blue() * c.blue()));
    EXPECT_NEAR(got[i][0], c.red() / n, 1e-5);
    EXPECT_NEAR(got[i][1], c.green() / n, 1e-5);
    EXPECT_NEAR(got[i][2], c.blue() / n, 1e-5);
  }
}

}  // namespace
