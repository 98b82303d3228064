#include "Engine/Model/ModelJson.h"
#include "Engine/Playback/MotionWarmUp.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

struct Drawn {
  double at;
  QSize canvas;
  std::optional<QUrl> asset;
};

// Records what the warm-up draws, for a test's lifetime.
class Recorder {
 public:
  explicit Recorder(QString assetId = {}) {
    MotionWarmUp::reset();
    MotionWarmUp::setDraw([this, assetId](const MotionSpec&, double at, QSize canvas,
                                          const MotionRenderer::AssetURLProvider& urls) {
      std::lock_guard g(lock_);
      drawn_.append({at, canvas, assetId.isEmpty() ? std::nullopt : urls(assetId)});
    });
  }
  ~Recorder() {
    MotionWarmUp::reset();
    MotionWarmUp::setDraw({});
  }
  QList<Drawn> drawn() {
    MotionWarmUp::waitForDone();
    std::lock_guard g(lock_);
    return drawn_;
  }
  void forget() {
    MotionWarmUp::waitForDone();
    std::lock_guard g(lock_);
    drawn_.clear();
  }

 private:
  std::mutex lock_;
  QList<Drawn> drawn_;
};

MotionClip clip(double duration) {
  MotionClip m;
  m.spec.durationSeconds = duration;
  return m;
}

TEST(MotionWarmUp, EachClipOnceAtItsWarmTime) {
  struct Case {
    double duration, at;
  } cases[] = {{0.1, 0.1}, {0.3, 0.15}, {4, 0.25}, {0.2, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_DOUBLE_EQ(MotionWarmUp::warmTime(c.duration), c.at);
  }

  MediaAsset first;
  first.url = QUrl::fromLocalFile("/media/first.mov");
  MediaAsset repeated = first;
  repeated.url = QUrl::fromLocalFile("/media/second.mov");
  Recorder recorder(uuidText(first.id));
  ProjectState state;
  state.ratio = CanvasRatio::vertical;
  state.library = {first, repeated};
  state.motions = QList<MotionClip>{clip(0.1), clip(4)};
  MotionWarmUp::warm(state);
  const QList<Drawn> drawn = recorder.drawn();
  ASSERT_EQ(drawn.size(), 2);
  EXPECT_DOUBLE_EQ(drawn[0].at, 0.1);
  EXPECT_DOUBLE_EQ(drawn[1].at, 0.25);
  EXPECT_EQ(drawn[0].canvas, QSize(1080, 1920));
  EXPECT_EQ(drawn[0].asset, first.url) << "the first of a repeated id wins";

  recorder.forget();
  state.clips = {};
  state.ratio = CanvasRatio::square;
  MotionWarmUp::warm(state);
  EXPECT_TRUE(recorder.drawn().isEmpty()) << "the same motion clips are not warmed again";
  state.motions = QList<MotionClip>{clip(0.3)};
  MotionWarmUp::warm(state);
  ASSERT_EQ(recorder.drawn().size(), 1);
  EXPECT_DOUBLE_EQ(recorder.drawn()[0].at, 0.15);
}

TEST(MotionWarmUp, AtMostTwoHundredClips) {
  Recorder recorder;
  ProjectState state;
  QList<MotionClip> many;
  for (int i = 0; i < 250; ++i) many.append(clip(1));
  state.motions = many;
  MotionWarmUp::warm(state);
  EXPECT_EQ(recorder.drawn().size(), 200);
}

}  // namespace
