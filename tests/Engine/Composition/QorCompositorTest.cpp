// The compositor's lanes, its errors and cancellation, and a whole run over
// generated media through the renderer, frames coming back in order.

#include "BuildFixtures.h"
#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/QorCompositor.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Platform/Image/PixelOps.h"
#include "Platform/Media/AssetCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

TEST(QorCompositor, LanesFollowTheProcessorCount) {
  struct Case {
    int processors, lanes;
  };
  for (Case c : {Case{1, 2}, Case{8, 2}, Case{9, 3}, Case{11, 3}, Case{12, 4}, Case{64, 4}}) {
    SCOPED_TRACE(c.processors);
    EXPECT_EQ(QorCompositor::lanesFor(c.processors), c.lanes);
  }
}

// A request whose source frames can be held back until released.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  void pass() {
    const int now = ++inside;
    int seen = most;
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::unique_lock l(m);
    cv.wait(l, [&] { return open; });
    --inside;
  }
  void release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
};

struct Outcome {
  std::mutex m;
  std::condition_variable cv;
  int rendered = 0, cancelled = 0;
  QList<int> errors;
  QStringList messages;
  int total() const { return rendered + cancelled + int(errors.size()); }
  void wait(int n) {
    std::unique_lock l(m);
    cv.wait_for(l, std::chrono::seconds(20), [&] { return total() >= n; });
  }
};

class FakeRequest : public CompositionRequest {
 public:
  FakeRequest(Outcome& out, std::shared_ptr<const VideoCompositionInstruction> i,
              Gate* gate = nullptr, bool buffer = true)
      : out_(out), instruction_(std::move(i)), gate_(gate), buffer_(buffer) {}
  MediaTime compositionTime() const override { return MediaTime::make(0, 600); }
  std::shared_ptr<const VideoCompositionInstruction> instruction() const override {
    return instruction_;
  }
  VideoFrame sourceFrame(int32_t) const override {
    if (gate_) gate_->pass();
    return VideoFrame::fromImage(Pixels::solid(QSize(8, 8), Qt::red));
  }
  QImage newOutputBuffer() override { return buffer_ ? QImage(8, 8, Pixels::kFormat) : QImage(); }
  void finish(VideoFrame) override {
    note([&] { ++out_.rendered; });
  }
  void finishCancelled() override {
    note([&] { ++out_.cancelled; });
  }
  void finishWithError(const CompositorError& e) override {
    note([&] {
      EXPECT_EQ(e.domain, QStringLiteral("com.qor.video"));
      out_.errors.append(e.code);
      out_.messages.append(e.message);
    });
  }

 private:
  template <class F>
  void note(F f) {
    std::lock_guard l(out_.m);
    f();
    out_.cv.notify_all();
  }
  Outcome& out_;
  std::shared_ptr<const VideoCompositionInstruction> instruction_;
  Gate* gate_;
  bool buffer_;
};

std::shared_ptr<QorInstruction> instruction(int layers) {
  auto i = std::make_shared<QorInstruction>();
  i->renderSize = QSize(8, 8);
  for (int n = 0; n < layers; ++n) {
    QorLayer l;
    l.trackID = n + 1;
    l.zIndex = n;
    l.baseOpacity = 0.5;  // never a pass-through
    i->layers.append(l);
  }
  return i;
}

TEST(QorCompositor, ErrorsFinishTheRequestAndReturnThePermit) {
  QorCompositor compositor;
  Outcome out;
  struct Foreign : VideoCompositionInstruction {};
  const int n = QorCompositor::lanes() * 3;  // more than the permits: each must come back
  for (int i = 0; i < n; ++i) {
    compositor.startRequest(std::make_shared<FakeRequest>(out, std::make_shared<Foreign>()));
    compositor.startRequest(std::make_shared<FakeRequest>(out, instruction(1), nullptr, false));
  }
  compositor.startRequest(std::make_shared<FakeRequest>(out, instruction(0)));
  out.wait(2 * n + 1);
  std::lock_guard l(out.m);
  EXPECT_EQ(out.rendered, 1);  // no layers still gives a frame
  EXPECT_EQ(out.errors.count(1), n);
  EXPECT_EQ(out.errors.count(2), n);
  EXPECT_TRUE(out.messages.contains(QStringLiteral("Unexpected instruction")));
  EXPECT_TRUE(out.messages.contains(QStringLiteral("No output buffer")));
}

TEST(QorCompositor, BoundsFramesInFlightAndCancelsOnlyEarlierRequests) {
  QorCompositor compositor;
  Outcome out;
  Gate gate;
  const int lanes = QorCompositor::lanes();
  // Fill every lane with a request held inside composition, then queue
  // more behind them.
  for (int i = 0; i < lanes + 3; ++i)
    compositor.startRequest(std::make_shared<FakeRequest>(out, instruction(1), &gate));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.inside == lanes; }));
  compositor.cancelAllPendingRequests();
  compositor.startRequest(std::make_shared<FakeRequest>(out, instruction(1), &gate));
  gate.release();
  out.wait(lanes + 4);
  std::lock_guard l(out.m);
  EXPECT_LE(gate.most.load(), lanes);
  EXPECT_EQ(out.rendered, lanes + 1);  // those already in a lane, and the later one
  EXPECT_EQ(out.cancelled, 3);
}

TEST(VideoCompositionRenderer, ThreeSecondsWithADissolveComeBackAsNinetyFramesInOrder) {
  const QString red = BuildFixtures::flatMovie(QStringLiteral("red.mp4"), QStringLiteral("red"), 3);
  const QString blue =
      BuildFixtures::flatMovie(QStringLiteral("blue.mp4"), QStringLiteral("blue"), 3);
  ASSERT_FALSE(red.isEmpty());
  ASSERT_FALSE(blue.isEmpty());

  // Red plays 0…3 s; blue dissolves in over it from 1 s to 2 s (a ramped
  // layer), then plays plainly to the end and covers the red.
  auto composition = std::make_shared<Composition>();
  auto lay = [&](const QString& path, double at, double duration) {
    auto asset = AssetCache::asset(QUrl::fromLocalFile(path));
    const auto tracks = asset->tracks(MediaType::video);
    EXPECT_TRUE(tracks.ok());
    auto track = composition->addTrack(MediaType::video);
    if (at > 0) track->insertEmptyTimeRange({MediaTime::make(0, 600), MediaTime::fromSeconds(at)});
    EXPECT_TRUE(
        track
            ->insertTimeRange({MediaTime::fromSeconds(at), MediaTime::fromSeconds(duration)}, asset,
                              tracks.value().front(), MediaTime::fromSeconds(at))
            .ok());
    return track->trackID();
  };
  const int32_t redTrack = lay(red, 0, 3);
  const int32_t blueTrack = lay(blue, 1, 2);

  ProjectState state;
  VideoClip a, b;
  a.sourceDuration = 3;
  b.timelineStart = 1;
  b.sourceDuration = 2;
  state.clips = {a, b};
  using CompositionBuilder::PlacedLayer;
  PlacedLayer redLayer{a.id, redTrack, {}, 0, 0, 3, {}, QSizeF(64, 36), {}, false};
  PlacedLayer fadeIn{b.id, blueTrack, {},   0.25, 1, 2, CompositionBuilder::OpacityRamp{0, 1},
                     {},   {},        false};
  PlacedLayer blueLayer{b.id, blueTrack, {}, 1, 2, 3, {}, QSizeF(64, 36), {}, false};
  auto vc = CompositionBuilder::makeVideoComposition({redLayer, fadeIn, blueLayer}, state,
                                                     QSize(64, 36), true);
  ASSERT_TRUE(vc);

  VideoCompositionRenderer renderer(*vc, makeCompositionFrameSource(composition));
  const auto [error, order, colours] = BuildFixtures::renderCentres(renderer, 90);
  EXPECT_FALSE(error);
  ASSERT_EQ(order.size(), 90);
  for (int i = 0; i < 90; ++i) ASSERT_EQ(order[i], i);

  struct Probe {
    int frame;
    int red, blue;
  };
  // x264 moves flat colours by a few levels; the dissolve is linear in time.
  for (Probe p : {Probe{0, 255, 0}, Probe{29, 255, 0}, Probe{45, 128, 128}, Probe{60, 0, 255},
                  Probe{89, 0, 255}}) {
    SCOPED_TRACE(p.frame);
    EXPECT_NEAR(colours[p.frame].red(), p.red, 12);
    EXPECT_NEAR(colours[p.frame].blue(), p.blue, 12);
  }
}

}  // namespace
