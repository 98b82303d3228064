// From import to preview: a 4K clip imported into the project gets its
// proxies made in the background (a real transcode), and the preview's
// layers then decode them instead of the source.

#include "Engine/Library/MediaImport.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/ProxyMedia.h"
#include "Engine/Playback/VideoStream.h"
#include "Engine/Project/ProjectStore.h"
#include "LibraryMediaFixtures.h"
#include "support/TestSupport.h"

#include <QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(ProxyEndToEnd, ImportedFourKClipIsPreviewedFromItsProxies) {
  const QString dir = LibraryMedia::folder("proxy-e2e");
  const QString source = dir + "/uhd.mp4";
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30", "-t",
                                      "1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                      "yuv420p", source}));
  const QUrl url = QUrl::fromLocalFile(source);

  ProxyMedia::Options options;
  options.directory = dir + "/proxies";
  options.threads = 2;
  ProxyMedia proxies(options);
  ProjectStore store;
  PlaybackController playback;
  playback.setProxyMedia(&proxies);
  playback.attach(store);

  const MediaScan::Report report = QCoro::waitFor(MediaImport::importFiles(
      {url}, store, MediaImport::Placement::timelineEnd, MediaImport::Services{}));
  ASSERT_EQ(report.imported, 1);
  ASSERT_EQ(store.state().clips.size(), 1);
  EXPECT_EQ(store.state().clips[0].sourceURL, url) << "the document keeps its source";

  // The proxies are made in the background, then the preview takes them.
  const QUrl full = *proxies.proxyURL(url);
  const QUrl half = *proxies.halfProxyURL(url);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        const PreviewTimeline t = playback.engine().timeline();
        return !t.layers.isEmpty() && t.layers[0].key.url == full;
      },
      120000));
  const PreviewTimeline t = playback.engine().timeline();
  EXPECT_EQ(t.layers[0].halfURL, half);
  EXPECT_EQ(t.layers[0].sourceURL, url);
  EXPECT_FALSE(proxies.current());
  EXPECT_EQ(proxies.remaining(), 0);

  // The layer's stream decodes the proxy: upright 1920×1080 pictures.
  auto stream = VideoStream::create(t.layers[0].key.url);
  VideoFrame frame;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    frame = stream->frame(0.5, 0);
    return !frame.isNull();
  }));
  EXPECT_EQ(frame.size(), QSize(1920, 1080));
  playback.setProxyMedia(nullptr);
}

}  // namespace
