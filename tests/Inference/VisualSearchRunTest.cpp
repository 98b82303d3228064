// Search by picture end to end on libtorch: two clips made by ffmpeg, red
// then blue, are indexed in the background by the real index (decoder,
// image encoder, sidecars), and the phrase the tiny text encoder maps onto
// red finds the red clip's span. The encoders come through the program's
// own loader: the inference module, opened from the build folder.

#include "Engine/Footage/VisualEmbedder.h"
#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Footage/VisualSearch.h"
#include "Platform/Vision/InferenceModule.h"
#include "Platform/Vision/VisualEncoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

const QString kFixtures = QStringLiteral(QOR_VISUAL_FIXTURES);

class VisualSearchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    VisualModels::forgetForTesting();
    InferenceModule::install();
    const QString dir = VisualModels::directory();
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/tokenizer")));
    for (const char* name : {"ImageEncoder.pt", "TextEncoder.pt", "tokenizer/tokenizer.json"})
      ASSERT_TRUE(QFile::copy(kFixtures + QLatin1Char('/') + QLatin1String(name),
                              dir + QLatin1Char('/') + QLatin1String(name)))
          << name;
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    VisualModels::forgetForTesting();
    VisualEncoders::install({});
    QDir(VisualModels::directory()).removeRecursively();
  }

  QTemporaryDir media;
  QUrl clip(const QString& name, const QString& colour) {
    const QString path = QDir(media.path()).filePath(name);
    EXPECT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                        "color=c=" + colour + ":size=160x90:rate=25:duration=3",
                                        "-c:v", "libx264", "-pix_fmt", "yuv420p", path}));
    return QUrl::fromLocalFile(path);
  }
};

TEST_F(VisualSearchRun, TheRedClipIsFoundByTheWordForItsColour) {
  const QUrl red = clip("red.mp4", "red");
  const QUrl blue = clip("blue.mp4", "blue");

  QTemporaryDir sidecars;
  VisualIndex::Services services = VisualIndex::defaultServices();
  services.yield = PlaybackYield{};
  services.directory = sidecars.path();
  VisualIndex index(services);
  index.enqueue({red, blue});
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        return index.epoch() == 2 && !index.isWorking() &&
               index.status() == VisualIndex::Status::idle();
      },
      120000))
      << int(index.status().kind) << " " << index.status().message.toStdString();

  VisualSearch::Seams seams = VisualSearch::defaultSeams();
  seams.index = [&index](const QUrl& url) { return index.index(url); };
  const QList<VisualSearch::Hit> hits = VisualSearch::search("red", {red, blue}, 8, 3, seams);
  ASSERT_FALSE(hits.isEmpty());
  EXPECT_EQ(hits.front().url, red);
  EXPECT_EQ(hits.front().start, 0.0);
  EXPECT_GT(hits.front().score, 0.9f);
  for (const VisualSearch::Hit& h : hits) EXPECT_NE(h.url, blue) << h.score;
}

}  // namespace
