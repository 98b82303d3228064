#include "MediaFixtures.h"

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/HeifStill.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MediaAsset, TracksFollowTheMovieRules) {
  struct Case {
    const char* name;
    const char* fixture;
    int videoTracks;
    int audioTracks;
    QSize natural;
    AffineTransform transform;
  };
  const Case cases[] = {
      {"picture and sound", "h264_aac.mp4", 1, 1, {160, 90}, {}},
      {"quarter turn", "turned270.mp4", 1, 1, {160, 90}, {0, 1, -1, 0, 90, 0}},
      {"still image yields no tracks", "still.png", 0, 0, {}, {}},
      {"cover art is not video", "cover.mp3", 0, 1, {}, {}},
      {"anamorphic: square pixels", "anamorphic.mp4", 1, 0, {320, 90}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = MediaFixtures::path(c.fixture);
    ASSERT_FALSE(path.isEmpty());
    Media::MediaAsset asset(QUrl::fromLocalFile(path));
    ASSERT_TRUE(asset.load());
    const auto video = asset.tracks(MediaType::video).value();
    EXPECT_EQ(video.size(), c.videoTracks);
    EXPECT_EQ(asset.tracks(MediaType::audio).value().size(), c.audioTracks);
    if (!video.isEmpty()) {
      EXPECT_EQ(video.first().naturalSize, c.natural);
      EXPECT_EQ(video.first().preferredTransform, c.transform);
      EXPECT_NEAR(video.first().nominalFrameRate, 25, 0.01);
    }
  }
  Media::MediaAsset sound(QUrl::fromLocalFile(MediaFixtures::path("sine.wav")));
  const auto audio = sound.tracks(MediaType::audio).value();
  ASSERT_EQ(audio.size(), 1);
  EXPECT_EQ(audio.first().codecName, "pcm_s16le");
  EXPECT_EQ(audio.first().channels, 1);
  EXPECT_NEAR(sound.load().value().duration.seconds(), 1.0, 0.01);
}

TEST(MediaAsset, LoadFailuresAreRemembered) {
  struct Case {
    const char* name;
    QUrl url;
    MediaErrorKind kind;
  };
  const Case cases[] = {
      {"missing file", QUrl::fromLocalFile(MediaFixtures::folder("none") + "/a.mp4"),
       MediaErrorKind::MissingFile},
      {"network URL", QUrl("http://127.0.0.1/a.mp4"), MediaErrorKind::NotLocalFile},
      {"not media", QUrl::fromLocalFile(MediaFixtures::writeFile("junk.mp4", "not a movie")),
       MediaErrorKind::NotMedia},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Media::MediaAsset asset(c.url);
    ASSERT_FALSE(asset.load());
    EXPECT_EQ(asset.load().error().kind, c.kind);
    EXPECT_FALSE(asset.tracks(MediaType::video));
  }
}

TEST(MediaAsset, ConcurrentFirstLoadsShareOneAnswer) {
  const QString path = MediaFixtures::path("h264_aac.mp4");
  ASSERT_FALSE(path.isEmpty());
  Media::MediaAsset asset(QUrl::fromLocalFile(path));
  std::vector<const MediaResult<AssetProperties>*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[size_t(i)] = &asset.load(); });
  for (auto& t : threads) t.join();
  for (auto* s : seen) {
    EXPECT_EQ(s, seen.front());
    EXPECT_TRUE(*s);
  }
}

TEST(AssetCache, SharesOneAssetPerUrlUntilInvalidatedAndEmptiesPastTheLimit) {
  AssetCache::clear();
  const QUrl url = QUrl::fromLocalFile(MediaFixtures::path("sine.wav"));
  const auto first = AssetCache::asset(url);
  EXPECT_EQ(AssetCache::asset(url), first);
  AssetCache::invalidate({url});
  const auto second = AssetCache::asset(url);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->load());  // a handed-out asset stays usable

  AssetCache::clear();
  for (int i = 0; i < 128; ++i)
    AssetCache::asset(QUrl::fromLocalFile(QString("/nowhere/%1.wav").arg(i)));
  EXPECT_EQ(AssetCache::count(), 128);
  AssetCache::asset(QUrl::fromLocalFile("/nowhere/128.wav"));  // 129th: no emptying
  EXPECT_EQ(AssetCache::count(), 129);
  AssetCache::asset(QUrl::fromLocalFile("/nowhere/129.wav"));  // more than 128 held: emptied first
  EXPECT_EQ(AssetCache::count(), 1);
  AssetCache::clear();
}

namespace {

// What shows a file's picture: the video track, or a still image's one
// picture as a track without end, upright; a sound file has none.
TEST(MediaAsset, AStillImageIsAVideoTrackOfOnePictureWithoutEnd) {
  struct Case {
    const char* name;
    const char* fixture;
    bool present;
    bool onePicture;
    QSize natural;
  };
  const Case cases[] = {
      {"a movie: its video track", "h264_aac.mp4", true, false, {160, 90}},
      {"PNG", "still.png", true, true, {160, 90}},
      {"JPEG turned by EXIF: the upright size", "exif6.jpg", true, true, {90, 160}},
      {"cover art is no picture track", "cover.mp3", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = MediaFixtures::path(c.fixture);
    ASSERT_FALSE(path.isEmpty());
    Media::MediaAsset asset(QUrl::fromLocalFile(path));
    const auto track = asset.videoTrack();
    ASSERT_EQ(track.has_value(), c.present);
    if (!track) continue;
    EXPECT_EQ(track->onePicture, c.onePicture);
    EXPECT_EQ(track->naturalSize, c.natural);
    EXPECT_EQ(track->timeRange.duration.indefinite, c.onePicture);
    if (c.onePicture) {
      EXPECT_EQ(track->preferredTransform, AffineTransform{}) << "the picture comes turned";
      EXPECT_TRUE(asset.tracks(MediaType::video).value().isEmpty())
          << "the file still yields no tracks";
    }
  }
  Media::MediaAsset missing(QUrl::fromLocalFile(QStringLiteral("/nonexistent/still.png")));
  EXPECT_FALSE(missing.videoTrack());
}

// A HEIC still, which FFmpeg cannot open, is read through libheif: its one
// picture is a track without end like any other still's.
TEST(MediaAsset, AHeicStillIsAPictureTrackToo) {
  QImage picture(48, 80, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  const QString path = MediaFixtures::writeFile("portrait.heic", {});
  if (!HeifStill::write(picture, path)) GTEST_SKIP() << "libheif has no HEVC encoder here";
  Media::MediaAsset asset(QUrl::fromLocalFile(path));
  const auto loaded = asset.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message.toStdString();
  EXPECT_TRUE(loaded.value().info.isImage);
  const auto track = asset.videoTrack();
  ASSERT_TRUE(track);
  EXPECT_TRUE(track->onePicture);
  EXPECT_EQ(track->naturalSize, QSize(48, 80));
  EXPECT_TRUE(track->timeRange.duration.indefinite);
  EXPECT_TRUE(asset.tracks(MediaType::video).value().isEmpty());
}

}  // namespace
