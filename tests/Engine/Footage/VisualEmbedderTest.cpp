// The embedder over fake encoders installed through the runtime seam: this
// binary does not link the inference library, and needs none to load,
// batch, normalise and report model problems.

#include "Engine/Footage/VisualEmbedder.h"
#include "Engine/Footage/VisualModels.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualEncoder.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

const QString kThreadsKey = QStringLiteral("qor.visualThreads");

// What the fake runtime was asked, and how it answers. Guarded by lock.
struct FakeVisualRuntime {
  std::mutex lock;
  std::condition_variable changed;
  QStringList loaded;             // file names, in load order
  std::vector<int> threads;       // every thread setting passed on
  std::vector<int> imageBatches;  // frames per forward
  std::vector<int32_t> lastTokens;
  std::vector<float> lastPixels;
  bool holdLoads = false;  // loads wait until it is cleared
  QString failOnce;        // a file name whose next load fails
  VisualEncoderInfo imageInfo{QStringLiteral("image"), 8, 768};
  int missingRows = 0;   // image rows the encoder leaves out
  int textValues = 768;  // values of a text embedding
};

FakeVisualRuntime& fakeRuntime() {
  static FakeVisualRuntime r;
  return r;
}

// Image: each frame's mean red, green and blue on axes 0, 1, 2. Text: 3 and 4
// on axes 0 and 1, whatever the ids.
class FakeVisualEncoder : public VisualEncoder {
 public:
  explicit FakeVisualEncoder(VisualEncoderInfo info) : info_(std::move(info)) {}
  const VisualEncoderInfo& info() const override { return info_; }

  std::vector<float> encodeImages(const std::vector<float>& pixels, int count) override {
    FakeVisualRuntime& r = fakeRuntime();
    std::lock_guard guard(r.lock);
    r.imageBatches.push_back(count);
    r.lastPixels = pixels;
    const size_t plane = size_t(info_.size) * info_.size;
    EXPECT_EQ(pixels.size(), size_t(count) * 3 * plane);
    std::vector<float> out(size_t(count - r.missingRows) * 768, 0.0f);
    for (int i = 0; i < count - r.missingRows; ++i)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (size_t p = 0; p < plane; ++p) sum += pixels[(size_t(i) * 3 + c) * plane + p];
        out[size_t(i) * 768 + c] = float(sum / double(plane));
      }
    return out;
  }

  std::vector<float> encodeTokens(const std::vector<int32_t>& tokens, int) override {
    FakeVisualRuntime& r = fakeRuntime();
    std::lock_guard guard(r.lock);
    r.lastTokens = tokens;
    std::vector<float> out(size_t(r.textValues), 0.0f);
    out[0] = 3;
    out[1] = 4;
    return out;
  }

 private:
  VisualEncoderInfo info_;
};

std::unique_ptr<VisualEncoder> fakeLoad(const QString& path) {
  FakeVisualRuntime& r = fakeRuntime();
  std::unique_lock guard(r.lock);
  const QString name = QFileInfo(path).fileName();
  r.loaded << name;
  r.changed.notify_all();
  r.changed.wait(guard, [&] { return !r.holdLoads; });
  if (r.failOnce == name) {
    r.failOnce.clear();
    throw VisualSearchError::model(name + QStringLiteral(" could not be loaded"));
  }
  if (name == QLatin1String("ImageEncoder.pt"))
    return std::make_unique<FakeVisualEncoder>(r.imageInfo);
  return std::make_unique<FakeVisualEncoder>(VisualEncoderInfo{QStringLiteral("tokens"), 64, 768});
}

int fakeLoads(const QString& name) {
  FakeVisualRuntime& r = fakeRuntime();
  std::lock_guard guard(r.lock);
  return int(r.loaded.count(name));
}

float sumOfSquares(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += double(x) * x;
  return float(s);
}

class VisualEmbedderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VisualModels::forgetForTesting();
    QDir(VisualModels::directory()).removeRecursively();
    FakeVisualRuntime& r = fakeRuntime();
    {
      std::lock_guard guard(r.lock);
      r.loaded.clear();
      r.threads.clear();
      r.imageBatches.clear();
      r.lastTokens.clear();
      r.lastPixels.clear();
      r.holdLoads = false;
      r.failOnce.clear();
      r.imageInfo = {QStringLiteral("image"), 8, 768};
      r.missingRows = 0;
      r.textValues = 768;
    }
    VisualEncoders::install(&fakeLoad, [](int threads) {
      std::lock_guard guard(fakeRuntime().lock);
      fakeRuntime().threads.push_back(threads);
    });
  }

  void TearDown() override {
    VisualModels::waitForWarmUp();
    VisualModels::forgetForTesting();
    VisualEncoders::install({});
    QDir(VisualModels::directory()).removeRecursively();
    UserDefaults::standard().remove(kThreadsKey);
  }

  // The models folder's three files: the encoders' contents are the fake
  // runtime's business; the tokenizer is a real file with one letter.
  static void installModels() {
    const QString dir = VisualModels::directory();
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("tokenizer")));
    for (const char* name : {"ImageEncoder.pt", "TextEncoder.pt"}) {
      QFile f(dir + QLatin1Char('/') + QLatin1String(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile t(dir + QStringLiteral("/tokenizer/tokenizer.json"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(R"({"model": {"vocab": {"<pad>": 0, "<eos>": 1, "<unk>": 3, "a": 7}, "merges": []}})");
  }

  static QImage filled(QColor colour, int width = 8, int height = 8) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
};

TEST_F(VisualEmbedderTest, AnEmptyListOfPicturesLoadsNothing) {
  EXPECT_TRUE(VisualEmbedder::embedImages({}).empty());
  installModels();
  EXPECT_TRUE(VisualEmbedder::embedImages({}).empty());
  EXPECT_TRUE(fakeRuntime().loaded.isEmpty());
}

TEST_F(VisualEmbedderTest, ATextBeforeInstallIsNotInstalledAndTheFirstCallAfterLoads) {
  try {
    VisualEmbedder::embedText(QStringLiteral("a"));
    FAIL() << "embedded without models";
  } catch (const VisualSearchError& e) {
    EXPECT_EQ(e.kind(), VisualSearchError::Kind::notInstalled);
    EXPECT_EQ(e.description(), QStringLiteral("Visual search models are not installed yet."));
  }
  EXPECT_TRUE(fakeRuntime().loaded.isEmpty());

  installModels();
  const std::vector<float> v = VisualEmbedder::embedText(QStringLiteral("a"));
  ASSERT_EQ(v.size(), 768u);
  EXPECT_NEAR(v[0], 0.6f, 1e-6);
  EXPECT_NEAR(v[1], 0.8f, 1e-6);
  EXPECT_EQ(fakeRuntime().loaded,
            QStringList({QStringLiteral("ImageEncoder.pt"), QStringLiteral("TextEncoder.pt")}));
  // The tokenizer's row: exactly 64 ids.
  EXPECT_EQ(fakeRuntime().lastTokens.size(), 64u);
  VisualEmbedder::embedText(QStringLiteral("a"));
  EXPECT_EQ(fakeRuntime().loaded.size(), 2);
}

TEST_F(VisualEmbedderTest, TwoThreadsAskingAtOnceLoadOnce) {
  installModels();
  {
    std::lock_guard guard(fakeRuntime().lock);
    fakeRuntime().holdLoads = true;
  }
  auto first = QtConcurrent::run([] { return VisualModels::models(); });
  // The first caller is inside its load, holding the lock, before the second
  // asks.
  ASSERT_TRUE(
      TestSupport::waitUntil([] { return fakeLoads(QStringLiteral("ImageEncoder.pt")) == 1; }));
  auto second = QtConcurrent::run([] { return VisualModels::models(); });
  // The second waits for the first's load instead of starting its own.
  EXPECT_TRUE(TestSupport::staysFalse(
      [] { return fakeLoads(QStringLiteral("ImageEncoder.pt")) > 1; }, 300));
  {
    std::lock_guard guard(fakeRuntime().lock);
    fakeRuntime().holdLoads = false;
  }
  fakeRuntime().changed.notify_all();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return first.isFinished() && second.isFinished(); }));
  const VisualModels::Loaded a = first.result();
  const VisualModels::Loaded b = second.result();
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.tokenizer, b.tokenizer);
  EXPECT_EQ(fakeLoads(QStringLiteral("ImageEncoder.pt")), 1);
  EXPECT_EQ(fakeLoads(QStringLiteral("TextEncoder.pt")), 1);
}

TEST_F(VisualEmbedderTest, AFailedLoadPassesItsErrorOnAndCachesNothing) {
  installModels();
  fakeRuntime().failOnce = QStringLiteral("TextEncoder.pt");
  try {
    VisualModels::models();
    FAIL() << "the failing load succeeded";
  } catch (const VisualSearchError& e) {
    EXPECT_EQ(e.description(), QStringLiteral("Model problem: TextEncoder.pt could not be loaded"));
  }
  // The next call loads everything again, the image encoder too.
  EXPECT_NO_THROW(VisualModels::models());
  EXPECT_EQ(fakeLoads(QStringLiteral("ImageEncoder.pt")), 2);
  EXPECT_EQ(fakeLoads(QStringLiteral("TextEncoder.pt")), 2);
}

TEST_F(VisualEmbedderTest, EveryEmbeddingHasUnitLengthButZeroStaysZero) {
  installModels();
  const std::vector<std::vector<float>> v =
      VisualEmbedder::embedImages({filled(Qt::red), filled(QColor(128, 128, 128)),
                                   filled(Qt::black), filled(QColor(10, 200, 60))});
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(v[0][0], 1.0f, 1e-6);
  EXPECT_NEAR(v[1][0], 1.0f / std::sqrt(3.0f), 1e-6);
  EXPECT_NEAR(v[1][2], 1.0f / std::sqrt(3.0f), 1e-6);
  EXPECT_EQ(sumOfSquares(v[2]), 0.0f);
  EXPECT_NEAR(sumOfSquares(v[3]), 1.0f, 1e-6);

  struct Case {
    const char* name;
    std::vector<float> in, out;
  };
  const Case cases[] = {
      {"3-4-5", {3, 4}, {0.6f, 0.8f}},
      {"zero", {0, 0, 0}, {0, 0, 0}},
      {"at the threshold, unscaled", {1e-6f, 0}, {1e-6f, 0}},
      {"just above it, scaled", {2e-6f, 0}, {1, 0}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> got = VisualEmbedder::normalized(c.in);
    ASSERT_EQ(got.size(), c.out.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.out[i], 1e-7);
  }
}

TEST_F(VisualEmbedderTest, PicturesGoInBatchesOfSixteenAndComeBackInOrder) {
  installModels();
  QList<QImage> images;
  for (int i = 0; i < 37; ++i) images << filled(QColor(i * 6, 255 - i * 6, 0));
  const std::vector<std::vector<float>> v = VisualEmbedder::embedImages(images);
  EXPECT_EQ(fakeRuntime().imageBatches, (std::vector<int>{16, 16, 5}));
  ASSERT_EQ(v.size(), 37u);
  for (int i = 0; i < 37; ++i) {
    SCOPED_TRACE(i);
    const float r = float(i * 6), g = float(255 - i * 6);
    EXPECT_NEAR(v[size_t(i)][0], r / std::hypot(r, g), 1e-5);
    EXPECT_NEAR(v[size_t(i)][1], g / std::hypot(r, g), 1e-5);
  }
}

TEST_F(VisualEmbedderTest, AWidePictureIsStretchedToTheSquareInputNotCropped) {
  installModels();
  // 16:9, red quarters left and right of a blue half. A centre crop would
  // keep little red; bars would add black.
  QImage wide = filled(Qt::blue, 160, 90);
  for (int y = 0; y < 90; ++y)
    for (int x : {0, 120})
      for (int dx = 0; dx < 40; ++dx) wide.setPixelColor(x + dx, y, Qt::red);
  const std::vector<std::vector<float>> v = VisualEmbedder::embedImages({wide});
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0][0], 1.0f / std::sqrt(2.0f), 1e-5);
  EXPECT_NEAR(v[0][2], 1.0f / std::sqrt(2.0f), 1e-5);
  // Planes of red, green, blue, 8×8: the first and last two columns red.
  const std::vector<float>& p = fakeRuntime().lastPixels;
  ASSERT_EQ(p.size(), 3u * 64);
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    const bool red = x < 2 || x >= 6;
    EXPECT_FLOAT_EQ(p[size_t(7 * 8 + x)], red ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(p[size_t(128 + 7 * 8 + x)], red ? 0.0f : 1.0f);
  }
}

TEST_F(VisualEmbedderTest, ModelProblemsCarryTheirTexts) {
  installModels();
  struct Case {
    const char* name;
    std::function<void(FakeVisualRuntime&)> arrange;
    bool text;
    QImage picture;
    QString description;
  };
  const QImage red = filled(Qt::red);
  const Case cases[] = {
      {"the text encoder gives 3 values",
       [](FakeVisualRuntime& r) { r.textValues = 3; },
       true,
       {},
       QStringLiteral("Model problem: no text embedding")},
      {"the image encoder takes tokens",
       [](FakeVisualRuntime& r) {
         r.imageInfo = {QStringLiteral("tokens"), 64, 768};
       },
       false, red, QStringLiteral("Model problem: image input missing")},
      {"the image encoder leaves a frame out", [](FakeVisualRuntime& r) { r.missingRows = 1; },
       false, red, QStringLiteral("Model problem: no image embedding")},
      {"an empty picture", [](FakeVisualRuntime&) {}, false, QImage(),
       QStringLiteral("Model problem: empty picture")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisualModels::forgetForTesting();
    c.arrange(fakeRuntime());
    try {
      if (c.text)
        VisualEmbedder::embedText(QStringLiteral("a"));
      else
        VisualEmbedder::embedImages({red, c.picture});
      ADD_FAILURE() << "no error";
    } catch (const VisualSearchError& e) {
      EXPECT_EQ(e.description(), c.description);
    }
    fakeRuntime().textValues = 768;
    fakeRuntime().imageInfo = {QStringLiteral("image"), 8, 768};
    fakeRuntime().missingRows = 0;
  }
}

TEST_F(VisualEmbedderTest, WithoutAnInstalledRuntimeLoadingFailsAndCachesNothing) {
  installModels();
  VisualEncoders::install({});
  try {
    VisualEmbedder::embedImages({filled(Qt::red)});
    FAIL() << "embedded without a runtime";
  } catch (const VisualSearchError& e) {
    EXPECT_EQ(e.description(),
              QStringLiteral("Model problem: no inference runtime in this program"));
  }
  VisualEncoders::install(&fakeLoad);
  EXPECT_EQ(VisualEmbedder::embedImages({filled(Qt::red)}).size(), 1u);
}

TEST_F(VisualEmbedderTest, TheThreadSettingReachesTheRuntimeAtLoad) {
  installModels();
  const int cores = std::max(QThread::idealThreadCount(), 1);
  const int fallback = std::clamp(cores / 2, 1, 4);
  struct Case {
    const char* name;
    std::optional<qint64> stored;
    int expected;
  };
  const Case cases[] = {
      {"unset: half the cores, at most 4", std::nullopt, fallback},
      {"2", 2, std::min(2, cores)},
      {"0 is no choice", 0, fallback},
      {"negative is no choice", -3, fallback},
      {"more than the cores", cores + 8, cores},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisualModels::forgetForTesting();
    if (c.stored)
      UserDefaults::standard().setInteger(kThreadsKey, *c.stored);
    else
      UserDefaults::standard().remove(kThreadsKey);
    VisualModels::models();
    std::lock_guard guard(fakeRuntime().lock);
    ASSERT_FALSE(fakeRuntime().threads.empty());
    EXPECT_EQ(fakeRuntime().threads.back(), c.expected);
  }
}

TEST_F(VisualEmbedderTest, OneWarmUpPerProcessEvenWhenItFailed) {
  VisualModels::warm();
  VisualModels::waitForWarmUp();
  EXPECT_TRUE(fakeRuntime().loaded.isEmpty()) << "warmed without models";

  installModels();
  fakeRuntime().failOnce = QStringLiteral("ImageEncoder.pt");
  VisualModels::warm();
  VisualModels::warm();
  VisualModels::waitForWarmUp();
  EXPECT_EQ(fakeLoads(QStringLiteral("ImageEncoder.pt")), 1);
  // The warm-up failed; warm() does not repeat it, the next models() loads.
  VisualModels::warm();
  VisualModels::waitForWarmUp();
  EXPECT_EQ(fakeLoads(QStringLiteral("ImageEncoder.pt")), 1);
  EXPECT_NO_THROW(VisualModels::models());
  EXPECT_EQ(fakeLoads(QStringLiteral("ImageEncoder.pt")), 2);
}

TEST_F(VisualEmbedderTest, AWarmUpLoadsInTheBackground) {
  installModels();
  VisualModels::warm();
  ASSERT_TRUE(
      TestSupport::waitUntil([] { return fakeLoads(QStringLiteral("TextEncoder.pt")) == 1; }));
  VisualModels::waitForWarmUp();
  VisualEmbedder::embedText(QStringLiteral("a"));
  EXPECT_EQ(fakeLoads(QStringLiteral("ImageEncoder.pt")), 1);
}

}  // namespace
