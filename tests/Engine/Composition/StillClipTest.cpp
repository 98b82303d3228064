// A still image placed as a video clip: its one picture shows for the clip's
// whole length, in the live preview and in the frames export composes, even
// where the clip's source time lies far past the picture's single frame.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Platform/Image/PixelOps.h"
#include "Platform/Media/HeifStill.h"
#include "support/ExportFrames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

namespace {

// A 64 × 36 picture, red on its left half and blue on its right, so a
// pixel check tells the picture from a flat fill or a mirrored one; or all
// green when `green`.
QString stillFile(const QString& name, bool green = false) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(name);
  QImage image(64, 36, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, 32, 36, green ? QColor(0, 255, 0) : QColor(255, 0, 0));
  p.fillRect(32, 0, 32, 36, green ? QColor(0, 255, 0) : QColor(0, 0, 255));
  p.end();
  return image.save(path) ? path : QString();
}

struct Case {
  const char* name;
  const char* file;
  double timelineStart, sourceStart, sourceDuration;
  double at;  // timeline seconds looked at
};

const Case kCases[] = {
    {"PNG, the middle of a 4 s clip", "still.png", 1, 0, 4, 3},
    {"JPEG, the second half of a split clip", "still.jpg", 2, 2, 3, 3.5},
};

ProjectState documentWith(const Case& c) {
  VideoClip clip;
  clip.name = QStringLiteral("still");
  clip.sourceURL = QUrl::fromLocalFile(stillFile(c.file));
  clip.timelineStart = c.timelineStart;
  clip.sourceStart = c.sourceStart;
  clip.sourceDuration = c.sourceDuration;
  ProjectState s;
  s.clips = {clip};
  return s;
}

// Red on the left quarter, blue on the right quarter, at mid height (JPEG
// moves flat colours by a few levels).
void expectThePicture(const QImage& frame) {
  ASSERT_FALSE(frame.isNull());
  const QColor left(frame.pixel(frame.width() / 4, frame.height() / 2));
  const QColor right(frame.pixel(frame.width() * 3 / 4, frame.height() / 2));
  EXPECT_NEAR(left.red(), 255, 12);
  EXPECT_NEAR(left.blue(), 0, 12);
  EXPECT_NEAR(right.red(), 0, 12);
  EXPECT_NEAR(right.blue(), 255, 12);
}

TEST(StillClip, ThePreviewShowsThePictureThroughTheClip) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProjectState state = documentWith(c);
    PreviewEngine engine(PreviewEngine::Options{false});
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(QSize(320, 180));
    engine.setSurface(surface);
    engine.update(state);
    engine.clock().pin(c.at);
    bool shown = false;
    TestSupport::waitUntil([&] {
      const PreviewEngine::StepReport r = engine.renderOnce();
      shown = shown || (r.presented && r.exact);
      return shown;
    });
    EXPECT_TRUE(shown) << "the layer never got its picture";
    expectThePicture(surface->currentFrame());
  }
}

TEST(StillClip, ExportComposesThePictureThroughTheClip) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProjectState state = documentWith(c);
    const CompositionBuilder::Built built =
        CompositionBuilder::buildNow(state, {/*exact=*/true, /*includeVideo=*/true});
    ASSERT_EQ(built.layers.size(), 2) << "the blank base and the still";
    EXPECT_TRUE(built.layers[1].still);
    // A smaller export size, as the exporter makes it from the layers.
    const auto video =
        CompositionBuilder::makeVideoComposition(built.layers, state, QSize(192, 108), true);
    ASSERT_TRUE(video);
    VideoCompositionRenderer renderer(*video, makeCompositionFrameSource(built.composition));
    const int64_t frame =
        std::llround(c.at * video->frameDurationTimescale / double(video->frameDurationValue));
    QImage composed;
    const auto error = renderer.render({frame, 1}, {}, nullptr, [&](const RenderedFrame& f) {
      composed = Pixels::toWorking(f.frame);
      return true;
    });
    EXPECT_FALSE(error);
    expectThePicture(composed);
  }
}

// A HEIC still (read through libheif, which FFmpeg cannot) is drawn like
// any other: in the preview, and in a movie the exporter writes.
TEST(StillClip, AHeicStillIsDrawnInThePreviewAndTheMovie) {
  const QString png = stillFile(QStringLiteral("heic-source.png"));
  const QString heic = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("still.heic"));
  if (!HeifStill::write(QImage(png), heic, 90)) GTEST_SKIP() << "libheif has no HEVC encoder here";
  VideoClip clip;
  clip.name = QStringLiteral("photo");
  clip.sourceURL = QUrl::fromLocalFile(heic);
  clip.sourceDuration = 1;
  ProjectState state;
  state.clips = {clip};

  PreviewEngine engine(PreviewEngine::Options{false});
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(320, 180));
  engine.setSurface(surface);
  engine.update(state);
  engine.clock().pin(0.5);
  bool shown = false;
  TestSupport::waitUntil([&] {
    const PreviewEngine::StepReport r = engine.renderOnce();
    shown = shown || (r.presented && r.exact);
    return shown;
  });
  EXPECT_TRUE(shown) << "the layer never got its picture";
  expectThePicture(surface->currentFrame());

  const ExportFrames::Exported movie = ExportFrames::exportAndDecode(
      state, QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("heic.mp4")),
      Exporter::Resolution::hd720, {.frames = 1});
  ASSERT_FALSE(movie.error) << movie.error->toStdString();
  EXPECT_TRUE(movie.outcome.unreadableFiles.isEmpty());
  ASSERT_EQ(movie.frames.size(), 1280 * 720 * 3);
  expectThePicture(QImage(reinterpret_cast<const uchar*>(movie.frames.constData()), 1280, 720,
                          1280 * 3, QImage::Format_RGB888));
}

// A dissolve between two stills: a still's picture has no end, so both
// halves are drawn; at the cut the outgoing picture lies at half strength
// over the incoming one, in the preview and in export alike.
ProjectState dissolveBetweenStills() {
  ProjectState s;
  VideoClip a, b;
  a.name = QStringLiteral("halves");
  a.sourceURL = QUrl::fromLocalFile(stillFile(QStringLiteral("halves.png")));
  a.sourceDuration = 2;
  b.name = QStringLiteral("green");
  b.sourceURL = QUrl::fromLocalFile(stillFile(QStringLiteral("green.png"), true));
  b.timelineStart = 2;
  b.sourceDuration = 2;
  s.clips = {a, b};
  for (const VideoClip& c : s.clips) {
    MediaAsset item;
    item.url = c.sourceURL;
    item.isImage = true;
    item.hasAudio = false;
    s.library.append(item);
  }
  Transition t;
  t.time = 2;
  t.duration = 1;
  s.transitions = {t};
  return s;
}

// At the cut: half the outgoing red over the incoming green on the left.
void expectHalfAndHalf(const QImage& frame) {
  ASSERT_FALSE(frame.isNull());
  const QColor left(frame.pixel(frame.width() / 4, frame.height() / 2));
  EXPECT_NEAR(left.red(), 128, 16);
  EXPECT_NEAR(left.green(), 128, 16);
}

TEST(StillClip, ADissolveBetweenStillsIsDrawnInThePreviewAndInExport) {
  const ProjectState state = dissolveBetweenStills();
  {
    SCOPED_TRACE("preview");
    PreviewEngine engine(PreviewEngine::Options{false});
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(QSize(320, 180));
    engine.setSurface(surface);
    engine.update(state);
    engine.clock().pin(2.0);
    bool shown = false;
    TestSupport::waitUntil([&] {
      const PreviewEngine::StepReport r = engine.renderOnce();
      shown = shown || (r.presented && r.exact);
      return shown;
    });
    EXPECT_TRUE(shown) << "the layers never got their pictures";
    expectHalfAndHalf(surface->currentFrame());
  }
  {
    SCOPED_TRACE("export");
    const CompositionBuilder::Built built =
        CompositionBuilder::buildNow(state, {/*exact=*/true, /*includeVideo=*/true});
    ASSERT_EQ(built.layers.size(), 5) << "the blank base, two stills and two halves";
    const auto video =
        CompositionBuilder::makeVideoComposition(built.layers, state, QSize(192, 108), true);
    ASSERT_TRUE(video);
    VideoCompositionRenderer renderer(*video, makeCompositionFrameSource(built.composition));
    const int64_t frame =
        std::llround(2.0 * video->frameDurationTimescale / double(video->frameDurationValue));
    QImage composed;
    const auto error = renderer.render({frame, 1}, {}, nullptr, [&](const RenderedFrame& f) {
      composed = Pixels::toWorking(f.frame);
      return true;
    });
    EXPECT_FALSE(error);
    expectHalfAndHalf(composed);
  }
}

// A still is decoded once and its picture reused for every frame: the file
// is overwritten with a green picture once the first frame is out, and the
// frames after it, up to ten minutes on, still show the first picture.
ProjectState longStill(const QString& file) {
  VideoClip clip;
  clip.name = QStringLiteral("long");
  clip.sourceURL = QUrl::fromLocalFile(stillFile(file));
  clip.sourceDuration = 600;
  ProjectState s;
  s.clips = {clip};
  return s;
}

void overwriteWithGreen(const QString& path) {
  QImage green(64, 36, QImage::Format_RGB32);
  green.fill(QColor(0, 255, 0));
  ASSERT_TRUE(green.save(path));
}

TEST(StillClip, ALongStillIsDecodedOnceForTheWholeExport) {
  const ProjectState state = longStill(QStringLiteral("long-export.png"));
  const CompositionBuilder::Built built =
      CompositionBuilder::buildNow(state, {/*exact=*/true, /*includeVideo=*/true});
  const auto video =
      CompositionBuilder::makeVideoComposition(built.layers, state, QSize(192, 108), true);
  ASSERT_TRUE(video);
  VideoCompositionRenderer renderer(*video, makeCompositionFrameSource(built.composition));
  const double perSecond = video->frameDurationTimescale / double(video->frameDurationValue);
  int delivered = 0;
  bool replaced = false;
  auto deliver = [&](const RenderedFrame& f) {
    expectThePicture(Pixels::toWorking(f.frame));
    ++delivered;
    if (!replaced) {
      overwriteWithGreen(state.clips[0].sourceURL.toLocalFile());
      replaced = true;
    }
    return true;
  };
  for (const double at : {1.0, 300.0, 598.0}) {
    SCOPED_TRACE(at);
    const auto error = renderer.render({std::llround(at * perSecond), 45}, {}, nullptr, deliver);
    EXPECT_FALSE(error);
  }
  EXPECT_EQ(delivered, 3 * 45);
}

TEST(StillClip, ALongStillIsDecodedOnceInThePreview) {
  const ProjectState state = longStill(QStringLiteral("long-preview.png"));
  PreviewEngine engine(PreviewEngine::Options{false});
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(320, 180));
  engine.setSurface(surface);
  engine.update(state);
  for (const double at : {1.0, 300.0, 598.0}) {
    SCOPED_TRACE(at);
    engine.clock().pin(at);
    bool shown = false;
    TestSupport::waitUntil([&] {
      const PreviewEngine::StepReport r = engine.renderOnce();
      shown = shown || (r.presented && r.exact);
      return shown;
    });
    EXPECT_TRUE(shown) << "the layer never got its picture";
    expectThePicture(surface->currentFrame());
    if (at == 1.0) overwriteWithGreen(state.clips[0].sourceURL.toLocalFile());
  }
}

}  // namespace
