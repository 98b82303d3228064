#include "Engine/Composition/BlankVideo.h"
#include "Engine/Composition/CompositionBuilder.h"
#include "Platform/AppPaths.h"
#include "Platform/Media/MediaAsset.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace {

QString moviePath() { return AppPaths::dataRoot() + "/blank-base.mp4"; }

void removeMovie() {
  BlankVideo::forgetForTesting();
  QFile::remove(moviePath());
}

}  // namespace

TEST(BlankVideo, TwoCallersAtOnceMakeTheMovieOnce) {
  ProjectState motionOnly;
  motionOnly.motions.append(MotionClip{});
  struct Case {
    const char* name;
    std::function<std::optional<QString>()> ask;
  };
  const Case cases[] = {
      {"two url() calls", [] { return BlankVideo::url(); }},
      {"two builds",
       [motionOnly] {
         const auto built = CompositionBuilder::buildNow(motionOnly, {});
         const bool based = built.layers.size() == 1 && built.layers.first().zIndex == -1;
         return based ? std::optional<QString>(moviePath()) : std::nullopt;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    removeMovie();
    const int before = BlankVideo::generationCount();
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    auto ask = [start, &c] {
      start.wait();
      return c.ask();
    };
    auto first = std::async(std::launch::async, ask);
    auto second = std::async(std::launch::async, ask);
    go.set_value();
    const auto a = first.get(), b = second.get();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, moviePath());
    EXPECT_EQ(BlankVideo::generationCount(), before + 1);
  }
  const auto a = BlankVideo::url();
  ASSERT_TRUE(a);
  // In the data folder: the user's only, whatever the umask.
  EXPECT_EQ(QFile::permissions(*a), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadUser | QFileDevice::WriteUser);

  // The movie: one 320×180 H.264 track lasting 10 s (the last frame lasts 0.5 s).
  Media::MediaAsset movie(QUrl::fromLocalFile(*a));
  ASSERT_TRUE(movie.load());
  const auto video = movie.tracks(MediaType::video).value();
  ASSERT_EQ(video.size(), 1);
  EXPECT_EQ(video.first().codecName, "h264");
  EXPECT_EQ(video.first().naturalSize, QSize(320, 180));
  EXPECT_TRUE(movie.tracks(MediaType::audio).value().isEmpty());
  EXPECT_NEAR(movie.load().value().duration.seconds(), 10.0, 0.01);
}

TEST(BlankVideo, AnUnusableOrDeletedMovieIsMadeAgain) {
  removeMovie();
  ASSERT_TRUE(BlankVideo::url());
  const int made = BlankVideo::generationCount();
  // Deleted while running: made again.
  QFile::remove(moviePath());
  ASSERT_TRUE(BlankVideo::url());
  EXPECT_EQ(BlankVideo::generationCount(), made + 1);
  // Found on disk in a later run and usable: reused.
  BlankVideo::forgetForTesting();
  ASSERT_TRUE(BlankVideo::url());
  EXPECT_EQ(BlankVideo::generationCount(), made + 1);

  // A 9.4 s movie on disk is replaced; 9.5 s stays.
  struct Case {
    const char* name;
    const char* length;
    bool replaced;
  };
  const Case cases[] = {
      {"9.4 s", "9.4", true}, {"9.5 s", "9.5", false}, {"not a movie", nullptr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    removeMovie();
    if (c.length) {
      ASSERT_TRUE(TestSupport::runFfmpeg(
          {"-f", "lavfi", "-i", QString("color=c=black:s=320x180:r=10:d=%1").arg(c.length), "-c:v",
           "libx264", "-pix_fmt", "yuv420p", moviePath()}));
    } else {
      QFile f(moviePath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("junk");
    }
    const int count = BlankVideo::generationCount();
    ASSERT_TRUE(BlankVideo::url());
    EXPECT_EQ(BlankVideo::generationCount(), count + (c.replaced ? 1 : 0));
  }
}
