#include "Engine/WebMotion/BakeError.h"
#include "Engine/WebMotion/WebMotionBaker.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using WebMotionBaker::Job;

MotionLayer webLayer(std::optional<double> fps = {}, std::optional<double> seconds = {}) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::web;
  l.html = QStringLiteral("X");
  l.webFps = fps;
  l.webDurationSec = seconds;
  return l;
}

// A smaller picture of a project's shape bakes at the project's render
// size, so its page lays out as the export's does and one bake serves the
// preview, the canvas's element boxes and the export.
TEST(WebMotionJob, SmallerPicturesOfAProjectShapeBakeAtItsRenderSize) {
  const struct {
    const char* name;
    QSize drawn, baked;
  } cases[] = {
      {"a wide preview", {868, 488}, {1920, 1080}},
      {"a preview's rounded sides", {852, 479}, {1920, 1080}},
      {"a 720p export", {1280, 720}, {1920, 1080}},
      {"a vertical preview", {270, 480}, {1080, 1920}},
      {"a square preview", {500, 500}, {1080, 1080}},
      {"a classic preview", {640, 480}, {1440, 1080}},
      {"the render size itself", {1920, 1080}, {1920, 1080}},
      {"a larger export", {3840, 2160}, {3840, 2160}},
      {"no project shape", {200, 100}, {200, 100}},
      {"empty", {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(WebMotionBaker::bakeCanvas(c.drawn), c.baked) << c.name;
}

TEST(WebMotionJob, FieldsComeFromTheLayerTheCanvasAndTheClip) {
  struct Case {
    const char* name;
    MotionLayer layer;
    QSize canvas;
    double clip;
    int width, height;
    double fps, duration;
    int frames;
  } cases[] = {
      {"defaults", webLayer(), {1920, 1080}, 4, 1920, 1080, 30, 4, 120},
      {"fps above the range", webLayer(120), {1920, 1080}, 4, 1920, 1080, 60, 4, 240},
      {"fps below the range", webLayer(5, 0.01), {1920, 1080}, 4, 1920, 1080, 12, 0.2, 3},
      {"a tiny canvas", webLayer(), {10, 10}, 4, 16, 16, 30, 4, 120},
      {"odd sides of a preview round up to even", webLayer(), {852, 479}, 4, 852, 480, 30, 4, 120},
      {"a short layer", webLayer({}, 0.1), {100, 100}, 4, 100, 100, 30, 0.2, 6},
      {"29.97 for 0.2 s rounds up", webLayer(29.97, 0.2), {100, 100}, 4, 100, 100, 29.97, 0.2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Job job(c.layer, c.canvas, c.clip);
    EXPECT_EQ(job.html, "X");
    EXPECT_EQ(job.width, c.width);
    EXPECT_EQ(job.height, c.height);
    EXPECT_DOUBLE_EQ(job.fps, c.fps);
    EXPECT_DOUBLE_EQ(job.duration, c.duration);
    EXPECT_EQ(job.durationInFrames(), c.frames);
  }
  struct Frames {
    double fps, duration;
    int frames;
  } frames[] = {{30, 4, 120}, {12, 0.01, 1}, {29.97, 0.1, 3}, {30, 0.2, 6}, {12, 0.2, 3}};
  for (const Frames& f : frames) {
    Job job;
    job.fps = f.fps;
    job.duration = f.duration;
    EXPECT_EQ(job.durationInFrames(), f.frames) << f.fps << " fps for " << f.duration << " s";
  }
}

TEST(WebMotionJob, TheKeyHashesTheDocumentAndTheNumbersInTheirShortestForm) {
  const Job job(webLayer(30, 4.5), {1920, 1080}, 10);
  const QByteArray digest =
      QCryptographicHash::hash("X|1920x1080@30.0|4.5", QCryptographicHash::Sha256);
  EXPECT_EQ(job.key(), QString::fromLatin1(digest.left(12).toHex()));
  EXPECT_EQ(job.key().size(), 24);
  EXPECT_EQ(job.key(), job.key().toLower());
  EXPECT_EQ(job.key(), Job(webLayer(30, 4.5), {1920, 1080}, 10).key());
  EXPECT_NE(job.key(), Job(webLayer(30, 4.6), {1920, 1080}, 10).key());
  EXPECT_NE(job.key(), Job(webLayer(30, 4.5004), {1920, 1080}, 10).key())
      << "durations that differ past three decimals are other bakes";

  struct Case {
    double value;
    const char* text;
  } numbers[] = {{30, "30.0"}, {4.5, "4.5"}, {0.1, "0.1"}, {29.97, "29.97"}, {0.2, "0.2"}};
  for (const Case& c : numbers) EXPECT_EQ(WebMotionBaker::shortestNumber(c.value), c.text);
}

TEST(WebMotionJob, TheClockScriptCarriesTheJobsNumbers) {
  const QString script = WebMotionBaker::runtimeScript(Job(webLayer(24, 2.5), {640, 360}, 4));
  EXPECT_TRUE(script.contains("fps: 24.0, duration: 2.5, width: 640"));
  EXPECT_TRUE(script.contains("height: 360, durationInFrames: 60"));
  EXPECT_FALSE(script.contains(u'@'));
}

TEST(WebMotionJob, BakeErrorTexts) {
  using WebMotionBaker::BakeError;
  EXPECT_EQ(BakeError::loadFailed("x").errorDescription(), "document failed to load: x");
  EXPECT_EQ(BakeError::snapshotFailed("no image").errorDescription(),
            "frame capture failed: no image");
  EXPECT_EQ(BakeError::writerFailed("status 3").errorDescription(),
            "movie could not be written: status 3");
  EXPECT_EQ(BakeError::emptyDocument().errorDescription(), "the web layer has no html");
  EXPECT_EQ(
      BakeError::timeout(240).errorDescription(),
      QString::fromUtf8(
          "the bake took too long (240ms a frame; under 150 is normal). Make the document "
          "cheaper, in this order: remove SVG filters (feDisplacementMap, feTurbulence, blur) "
          "from anything animated or scaled \xE2\x80\x94 they re-render every pixel every frame; "
          "stop writing to elements that are not mid-animation (keep a `last` value per element "
          "and return early); prefer CSS animations over per-frame JS for entrances; drop "
          "box-shadow/backdrop-filter on large or scaled elements; use transform on a wrapper "
          "instead of animating hundreds of children. Then update_motion_clip again."));
}

}  // namespace
