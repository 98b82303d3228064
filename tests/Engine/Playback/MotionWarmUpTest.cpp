#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Playback/MotionWarmUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

struct Drawn {
  QString name;  // the first layer's text
  double at;
  QSize canvas;
  std::optional<QUrl> asset;
};

// Records what the warm-up draws, for a test's lifetime; every clip costs
// `bytes`.
class Recorder {
 public:
  explicit Recorder(QString assetId = {}, qint64 bytes = 0) {
    MotionWarmUp::reset();
    MotionWarmUp::setDraw([this, assetId, bytes](const MotionSpec& spec, double at, QSize canvas,
                                                 const MotionRenderer::AssetURLProvider& urls) {
      std::lock_guard g(lock_);
      Drawn d{QString(), at, canvas, std::nullopt};
      if (!spec.layers.isEmpty()) d.name = spec.layers.first().text.value_or(QString());
      if (!assetId.isEmpty()) d.asset = urls(assetId);
      drawn_.append(d);
      return bytes;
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
  QStringList names() {
    QStringList out;
    for (const Drawn& d : drawn()) out.append(d.name);
    return out;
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

MotionClip clip(double duration, double start = 0, const QString& name = {}) {
  MotionClip m;
  m.timelineStart = start;
  m.spec.durationSeconds = duration;
  if (!name.isEmpty()) {
    MotionLayer text;
    text.kind = MotionLayer::Kind::text;
    text.text = name;
    m.spec.layers = {text};
  }
  return m;
}

// `count` clips of 1 s named "c<i>", the i-th starting at i × `spacing`.
QList<MotionClip> row(int count, double spacing) {
  QList<MotionClip> out;
  for (int i = 0; i < count; ++i) out.append(clip(1, i * spacing, QStringLiteral("c%1").arg(i)));
  return out;
}

QStringList named(std::initializer_list<int> indexes) {
  QStringList out;
  for (int i : indexes) out.append(QStringLiteral("c%1").arg(i));
  return out;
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
  MotionWarmUp::warm(state, 0);
  const QList<Drawn> drawn = recorder.drawn();
  ASSERT_EQ(drawn.size(), 2);
  EXPECT_DOUBLE_EQ(drawn[0].at, 0.1);
  EXPECT_DOUBLE_EQ(drawn[1].at, 0.25);
  EXPECT_EQ(drawn[0].canvas, QSize(1080, 1920));
  EXPECT_EQ(drawn[0].asset, first.url) << "the first of a repeated id wins";

  recorder.forget();
  state.clips = {};
  state.ratio = CanvasRatio::square;
  MotionWarmUp::warm(state, 0.5);
  EXPECT_TRUE(recorder.drawn().isEmpty()) << "the same motion clips are not warmed again";
  state.motions = QList<MotionClip>{clip(0.3)};
  MotionWarmUp::warm(state, 0.5);
  ASSERT_EQ(recorder.drawn().size(), 1);
  EXPECT_DOUBLE_EQ(recorder.drawn()[0].at, 0.15);
}

TEST(MotionWarmUp, AtMostTwoHundredClips) {
  Recorder recorder;
  ProjectState state;
  QList<MotionClip> many;
  for (int i = 0; i < 250; ++i) many.append(clip(1));
  state.motions = many;
  MotionWarmUp::warm(state, 0);
  EXPECT_EQ(recorder.drawn().size(), 200);
}

TEST(MotionWarmUp, WindowAroundThePlayheadNearestFirst) {
  // a [0, 4), b [5, 6), c [11.5, 12.5), d [5, 6) (ties with b), e 0.2 s at -3
  const RecordList<MotionClip> motions =
      QList<MotionClip>{clip(4, 0), clip(1, 5), clip(1, 11.5), clip(1, 5), clip(0.2, -3)};
  struct Case {
    double playhead;
    QList<int> expected;
  } cases[] = {
      {0, {0, 1, 3}},       // c starts 1.5 s past the window's end
      {5.5, {1, 3, 0, 2}},  // under the playhead, then a (1.5 s), then c (6 s)
      {1.5, {0, 1, 3, 2}},  // c's start at exactly playhead + 10 is in
      {-1, {0, 4, 1, 3}},   // e ends 1.8 s behind: in, after a (1 s ahead)
      {30, {}},
      {std::nan(""), {0, 1, 3}},  // as at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playhead);
    EXPECT_EQ(MotionWarmUp::neighbourhood(motions, c.playhead), c.expected);
  }
}

TEST(MotionWarmUp, FollowsThePlayheadAndDropsTheFarNeighbourhood) {
  Recorder recorder({}, 1 << 20);
  ProjectState state;
  state.motions = row(2000, 3);  // 6,000 s of 1 s clips, 3 s apart
  MotionWarmUp::warm(state, 0);
  EXPECT_EQ(recorder.names(), named({0, 1, 2, 3}));
  const auto ids = [&](std::initializer_list<int> indexes) {
    QList<QUuid> out;
    for (int i : indexes) out.append(state.motions.at(i).id);
    return out;
  };
  EXPECT_EQ(MotionWarmUp::warmClips(), ids({0, 1, 2, 3}));
  EXPECT_EQ(MotionWarmUp::warmBytes(), 4 << 20);

  recorder.forget();
  MotionWarmUp::follow(0.9);
  EXPECT_TRUE(recorder.drawn().isEmpty()) << "a move under a second lays nothing";
  MotionWarmUp::follow(2.5);
  EXPECT_EQ(recorder.names(), named({4})) << "only the clip new to the window is drawn";

  recorder.forget();
  MotionWarmUp::follow(3000);
  EXPECT_EQ(recorder.names(), named({1000, 999, 1001, 1002, 1003}));
  EXPECT_EQ(MotionWarmUp::warmClips(), ids({1000, 999, 1001, 1002, 1003}))
      << "the clips near 0 left the warm set";

  recorder.forget();
  MotionWarmUp::follow(0);
  EXPECT_EQ(recorder.names(), named({0, 1, 2, 3})) << "dropped clips are drawn again";

  recorder.forget();
  state.motions[2].name = QStringLiteral("renamed");
  MotionWarmUp::warm(state, 0.2);
  EXPECT_EQ(recorder.names(), named({0, 1, 2, 3})) << "a change of the clips warms them anew";
}

TEST(MotionWarmUp, WarmSetHoldsAtMostTheByteBound) {
  Recorder recorder({}, 3 << 20);
  ProjectState state;
  state.motions = row(2000, 0.001);  // every clip under the playhead
  MotionWarmUp::warm(state, 1);
  const qint64 fit = MotionWarmUp::kCacheBytes / (3 << 20);
  EXPECT_EQ(recorder.drawn().size(), fit) << "drawing stops once the next would not fit";
  EXPECT_LE(MotionWarmUp::warmBytes(), MotionWarmUp::kCacheBytes);
  const QList<QUuid> warm = MotionWarmUp::warmClips();
  ASSERT_EQ(warm.size(), fit);
  EXPECT_EQ(warm.first(), state.motions.at(0).id) << "the nearest, in document order, are kept";
}

// The real renderer: a warm-up over 2,000 titles leaves at most the bound in
// the text cache, and the titles near the playhead are drawn from it.
TEST(MotionWarmUp, TitlesNearThePlayheadAreWarmInTheRenderer) {
  MotionWarmUp::reset();
  MotionWarmUp::setDraw({});
  MotionRenderer::textCache().removeAllObjects();
  ProjectState state;  // wide: 1920 × 1080
  QList<MotionClip> titles;
  for (int i = 0; i < 2000; ++i) {
    // 1,000 overlapping titles from 0 s, 1,000 from 1,000 s
    const double start = i < 1000 ? i * 0.002 : 1000 + (i - 1000) * 0.002;
    MotionClip m = clip(4, start, QStringLiteral("Title %1").arg(i, 4, 10, QChar('0')));
    m.spec.layers[0].sizeRel = 0.2;
    titles.append(m);
  }
  state.motions = titles;
  const QSize canvas(1920, 1080);
  const auto drawsText = [&](int i) {
    const qint64 before = MotionRenderer::textRasterCount();
    EXPECT_TRUE(MotionRenderer::image(titles[i].spec, 1.0, canvas, false, {}).has_value());
    return MotionRenderer::textRasterCount() != before;
  };

  MotionWarmUp::warm(state, 0);
  MotionWarmUp::waitForDone();
  const qint64 held = MotionRenderer::textCache().totalCost();
  EXPECT_LT(MotionWarmUp::warmClips().size(), MotionWarmUp::kMaxClips)
      << "the bound, not the window, ends the warm-up";
  EXPECT_GT(held, MotionWarmUp::kCacheBytes / 2);
  EXPECT_LE(held, MotionWarmUp::kCacheBytes);
  EXPECT_FALSE(drawsText(0)) << "the title under the playhead is warm";
  EXPECT_TRUE(drawsText(1000)) << "a title 1,000 s away is not";

  MotionWarmUp::follow(1000);
  MotionWarmUp::waitForDone();
  EXPECT_FALSE(drawsText(1001));
  MotionWarmUp::reset();
}

}  // namespace
