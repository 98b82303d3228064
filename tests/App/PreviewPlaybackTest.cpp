// Playing a real project of two generated clips in the real window shows
// moving frames in the preview canvas: the canvas grabbed at two times
// differs as the source frames do.

#include "AppInEditor.h"
#include "Engine/Playback/PlaybackController.h"
#include "Platform/Preview/PreviewSurface.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Canvas/PreviewView.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

namespace {

// Mean absolute difference of two same-sized images' grey levels (0...255).
double difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
  const QImage y = b.convertToFormat(QImage::Format_Grayscale8).scaled(x.size());
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      sum += std::abs(int(x.constScanLine(row)[col]) - int(y.constScanLine(row)[col]));
  return sum / std::max(1, x.width() * x.height());
}

TEST(PreviewPlayback, PlayingShowsMovingFramesInTheCanvas) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  QTemporaryDir media;
  // A moving test pattern, then a plain colour: the two halves look unlike.
  const QString first = media.filePath(QStringLiteral("pattern.mp4"));
  const QString second = media.filePath(QStringLiteral("colour.mp4"));
  ASSERT_TRUE(
      TestSupport::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=320x180:rate=30:duration=2"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), first}));
  ASSERT_TRUE(
      TestSupport::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("color=c=0x3060C0:size=320x180:rate=30:duration=2"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), second}));

  AppInEditor fixture;
  ASSERT_TRUE(fixture.show());
  QorVideoApp& app = fixture.app;
  MainWindow& window = fixture.window();

  ProjectState doc;
  VideoClip a, b;
  a.name = QStringLiteral("pattern");
  a.sourceURL = QUrl::fromLocalFile(first);
  a.sourceDuration = 2;
  b.name = QStringLiteral("colour");
  b.sourceURL = QUrl::fromLocalFile(second);
  b.sourceDuration = 2;
  b.timelineStart = 2;
  doc.clips = {a, b};
  app.store().load(doc);

  auto* preview = window.findChild<PreviewView*>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return preview->surfaceView() != nullptr; }));
  PreviewSurfaceView* canvas = preview->surfaceView();
  ASSERT_EQ(app.playback().engine().surface(), canvas->surface());
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return canvas->surface()->presentedCount() > 0; }, 10000));

  app.playback().seek(0.2);
  QTest::qWait(300);
  const QImage early = canvas->grab().toImage();
  app.playback().togglePlayback();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.playback().currentTime() > 2.5; }, 6000));
  // The render thread presents the flat colour soon after; a busy machine
  // can hold it back, so wait for the canvas to change rather than a while.
  QImage late;
  TestSupport::waitUntil([&] {
    late = canvas->grab().toImage();
    return difference(early, late) > 20.0;
  });
  app.playback().pause();
  // The pattern and the flat colour differ a lot; a frozen canvas would not.
  EXPECT_GT(difference(early, late), 20.0);
  // The flat colour shows in the middle of the late grab.
  const QColor middle = late.pixelColor(late.width() / 2, late.height() / 2);
  EXPECT_GT(middle.blue(), middle.red() + 60);
}

}  // namespace
