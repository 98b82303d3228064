// The motion trace over frames drawn here: the camera from its mark, the
// elements followed into tracks, reliability, cuts and the count curve.

#include "Engine/Recreation/MotionTrace.h"
#include "Engine/Recreation/MotionTraceSteps.h"
#include "Platform/QorError.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include <functional>

namespace motion_trace_test {

using namespace ReferenceMotionTrace;
using QorPixels::Blob;

constexpr int kW = 320;
constexpr int kH = 180;
constexpr double kFps = 15;

// `count` frames at kFps, each painted by `paint(frame index, painter)` over
// white paper.
QList<Frame> drawn(int count, const std::function<void(int, QPainter&)>& paint,
                   QColor paper = Qt::white) {
  QList<Frame> frames;
  for (int i = 0; i < count; ++i) {
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(paper);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    paint(i, p);
    p.end();
    frames.append({image, i / kFps});
  }
  return frames;
}

QString traceFailure(const std::function<void()>& run) {
  try {
    run();
  } catch (const QorError& e) {
    return e.reason;
  }
  return {};
}

// A square mark of `side` pixels centred at (x, y), as an anchor.
Blob mark(double x, double y, int side) {
  Blob b;
  b.minX = int(x) - side / 2;
  b.minY = int(y) - side / 2;
  b.maxX = b.minX + side - 1;
  b.maxY = b.minY + side - 1;
  b.area = double(side) * side;
  b.cx = x;
  b.cy = y;
  return b;
}

std::vector<TraceFrame> withAnchors(const QList<std::vector<Blob>>& anchors, double fps = kFps) {
  static const std::vector<uint8_t> white(8 * 8 * 4, 255);
  const QorPixels::Raster raster = *QorPixels::Raster::make(8, 8, white.data(), 32);
  std::vector<TraceFrame> frames;
  for (qsizetype i = 0; i < anchors.size(); ++i)
    frames.push_back(TraceFrame{i / fps, {}, raster, QorPixels::Mask(8, 8), 0, anchors[i]});
  return frames;
}

TEST(MotionTraceCamera, WithoutAnyAnchorTheCameraStaysAndTheStageIsTheFrame) {
  const std::vector<TraceFrame> frames = withAnchors(QList<std::vector<Blob>>(20));
  const CameraEstimate camera = estimateCamera(frames, 640, 360, kFps);
  EXPECT_EQ(camera.anchor, (QList<double>{0.5, 0.5}));
  EXPECT_FALSE(camera.lostAt);
  // The first key, every key more than 0.5 s after the last kept one; the
  // unchanged last key (1.267 s, within 0.5 s of 0.8) is dropped.
  QList<double> times;
  for (const CameraKey& k : camera.keys) {
    times.append(k.t);
    EXPECT_EQ(k.scale, 1);
    EXPECT_EQ(k.dx, 0);
    EXPECT_EQ(k.dy, 0);
  }
  EXPECT_EQ(times, (QList<double>{0, 0.533, 1.067}));
  const Blob b = toStage(mark(100, 50, 10), camera.cams[3], camera.cams.last());
  EXPECT_EQ(std::tie(b.minX, b.minY, b.maxX, b.maxY), std::make_tuple(95, 45, 104, 54));
}

TEST(MotionTraceCamera, FollowsTheMarkAndLosesItByTheRules) {
  struct Case {
    const char* name;
    QList<std::vector<Blob>> anchors;
    std::optional<double> lostAt;
    double lastScale;
  };
  const std::vector<Blob> none;
  const std::vector<Blob> centre{mark(320, 180, 10)};
  QList<std::vector<Blob>> growing;
  for (int i = 0; i < 16; ++i) growing.append({mark(320, 180, 10 + i * 10 / 15)});
  QList<std::vector<Blob>> late{none, none, none, centre, centre, centre};
  // Three frames in a row without the mark at 15 fps lose it at the third.
  QList<std::vector<Blob>> vanishing{centre, centre, none, none, none, centre};
  // Near an edge, the first miss loses it.
  const std::vector<Blob> edge{mark(10, 180, 10)};
  QList<std::vector<Blob>> atEdge{edge, edge, none, edge};
  // Candidates at 2.2 × and 0.45 × the size, right on the mark, never match.
  QList<std::vector<Blob>> wrongSizes{
      centre, {mark(320, 180, 22)}, {mark(320, 180, 4)}, {mark(321, 180, 22), mark(320, 181, 4)}};
  // 60 px away on a 640-px frame with a 10-px mark: beyond max(38.4, 25).
  QList<std::vector<Blob>> farAway{
      centre, {mark(380, 180, 10)}, {mark(380, 180, 10)}, {mark(380, 180, 10)}};
  const Case cases[] = {
      {"growing to double", growing, std::nullopt, 2.0},
      {"found late", late, std::nullopt, 1},
      {"vanishing", vanishing, 0.267, 1},
      {"at the edge", atEdge, 0.133, 1},
      {"wrong sizes", wrongSizes, 0.2, 1},
      {"too far", farAway, 0.2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CameraEstimate camera = estimateCamera(withAnchors(c.anchors), 640, 360, kFps);
    EXPECT_EQ(camera.lostAt, c.lostAt);
    ASSERT_FALSE(camera.keys.isEmpty());
    EXPECT_EQ(camera.keys.first().scale, 1);
    EXPECT_NEAR(camera.keys.last().scale, c.lastScale, 0.05);
    EXPECT_NEAR(camera.keys.last().dx, 0, 0.01);
  }
  // Frames before the first anchor take its state.
  const CameraEstimate late3 = estimateCamera(withAnchors(late), 640, 360, kFps);
  EXPECT_EQ(late3.cams[0].ax, 320);
  EXPECT_EQ(late3.cams[2].size, 10);
}

TEST(MotionTraceTracks, FollowsElementsIntoTracksWithKindsAndExits) {
  // A rule (aspect 12), a word-like outline (aspect 5, fill about 0.2), a
  // small square (0.03 of the height) and a block (0.3 high, aspect 2),
  // all from the first frame; a blink of two frames; an element that leaves
  // at frame 8 of 20.
  const QList<Frame> frames = drawn(20, [](int i, QPainter& p) {
    p.drawRect(10, 10, 120, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(10, 40, 49, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(200, 20, 6, 6);
    p.drawRect(150, 100, 108, 54);
    if (i == 4 || i == 5) p.drawEllipse(QPoint(40, 130), 8, 8);
    if (i <= 8) p.drawRect(280, 150, 20, 20);
  });
  const Trace trace = traceFrames(frames, 0, 2, kFps);
  ASSERT_TRUE(trace.reliable);
  QStringList kinds;
  for (const Track& t : trace.tracks) kinds.append(t.kind);
  EXPECT_EQ(kinds, (QStringList{"block", "line", "text-like", "block", "dot"}));
  for (qsizetype i = 0; i < trace.tracks.size(); ++i) EXPECT_EQ(trace.tracks[i].id, i);
  const Track& gone = trace.tracks[3];
  EXPECT_EQ(gone.settled.w, 0.063);  // 20 px of 320
  ASSERT_TRUE(gone.leaves);
  EXPECT_EQ(*gone.leaves, 0.533);
  EXPECT_FALSE(trace.tracks[0].leaves);
  // On screen from the first frame and never moving: no entrance shows.
  EXPECT_FALSE(trace.tracks[0].entrance);
  // Constant keys: the first, every one more than 0.5 s later, the last.
  QList<double> times;
  for (const Key& k : trace.tracks[0].keys) times.append(k.t);
  EXPECT_EQ(times, (QList<double>{0, 0.533, 1.067, 1.267}));
}

TEST(MotionTraceTracks, ALifeIsRetiredAfterSixMissesAndKeepsNoLeaveWhereInkCovers) {
  // A square missing in frames 5–10 (six misses) comes back in frame 11 as
  // a new element; one missing in frames 5–9 (five) stays the same one.
  const auto run = [](int missing) {
    return traceFrames(drawn(16,
                             [missing](int i, QPainter& p) {
                               p.drawRect(0, 0, 4, 4);  // keeps every frame's mask inked
                               if (i < 5 || i >= 5 + missing) p.drawRect(100, 80, 20, 20);
                             }),
                       0, 2, kFps);
  };
  EXPECT_EQ(run(6).tracks.size(), 3);
  EXPECT_EQ(run(5).tracks.size(), 2);

  // An element that merges into a larger one: ink stays where it was, so
  // no exit is recorded for it.
  const Trace merged = traceFrames(drawn(20,
                                         [](int i, QPainter& p) {
                                           if (i < 6) p.drawRect(100, 80, 20, 20);
                                           if (i >= 6) p.drawRect(80, 60, 60, 60);
                                         }),
                                   0, 2, kFps);
  for (const Track& t : merged.tracks) EXPECT_FALSE(t.leaves) << t.settled.w;
}

TEST(MotionTraceTracks, ASlideInFromTheLeftAndAnElementSplittingFromInk) {
  // A square enters at frame 3 and slides 60 px right over 8 frames with
  // ease-out. A block breaks at frame 5 into two squares inside its old
  // footprint, which then drift apart: they continue its ink, so neither
  // has an entrance. A still disc holds the camera.
  const Trace trace = traceFrames(drawn(24,
                                        [](int i, QPainter& p) {
                                          p.drawEllipse(QPoint(60, 130), 20, 20);
                                          if (i < 5) p.drawRect(200, 100, 40, 40);
                                          if (i >= 5) {
                                            p.drawRect(202 + 3 * (i - 5), 102, 12, 12);
                                            p.drawRect(226 - 3 * (i - 5), 126, 12, 12);
                                          }
                                          if (i >= 3) {
                                            const double u = std::min(1.0, (i - 3) / 8.0);
                                            const double e = 1 - std::pow(1 - u, 3);
                                            p.drawRect(QRectF(20 + 60 * e, 20, 24, 24));
                                          }
                                        }),
                                  0, 2, kFps);
  ASSERT_TRUE(trace.reliable);
  int slides = 0;
  for (const Track& t : trace.tracks) {
    if (!t.entrance) continue;
    ++slides;
    EXPECT_EQ(t.entrance->motion, "slide-from-left");
    EXPECT_EQ(t.entrance->easing, "ease-out");
    EXPECT_EQ(t.entrance->start, 0.2);
    EXPECT_NEAR(t.entrance->travelRel, 60.0 / kW, 0.01);
  }
  EXPECT_EQ(slides, 1);
  EXPECT_EQ(trace.tracks.size(), 5);
}

TEST(MotionTraceTracks, MoreThanSixtyTracksKeepTheSixtyLargest) {
  // 40 small squares in the first half, 40 larger ones elsewhere in the
  // second: 80 elements, the 40 larger and 20 of the smaller kept.
  const Trace trace = traceFrames(drawn(30,
                                        [](int i, QPainter& p) {
                                          for (int k = 0; k < 40; ++k) {
                                            const int x = 8 + (k % 10) * 30, y = 8 + (k / 10) * 20;
                                            if (i < 12) p.drawRect(x, y, 5, 5);
                                            if (i >= 18) p.drawRect(x, y + 90, 8, 8);
                                          }
                                        }),
                                  0, 2, kFps);
  ASSERT_EQ(trace.tracks.size(), 60);
  EXPECT_NEAR(trace.tracks[39].settled.w * kW, 8, 0.5);
  EXPECT_NEAR(trace.tracks[40].settled.w * kW, 5, 0.5);
}

TEST(MotionTraceReliability, FootageJitterAndCuts) {
  // Photographic frames: unreliable, no tracks or camera, everything else kept.
  const QList<Frame> noise = drawn(6, [](int i, QPainter& p) {
    QRandomGenerator random(quint32(i + 1));
    for (int y = 0; y < kH; y += 2)
      for (int x = 0; x < kW; x += 2) {
        p.setBrush(QColor::fromRgb(random.generate() & 0xffffff));
        p.drawRect(x, y, 2, 2);
      }
  });
  const Trace photo = traceFrames(noise, 1, 3, kFps);
  EXPECT_FALSE(photo.reliable);
  EXPECT_EQ(photo.unreliableBecause,
            QString::fromUtf8("the frame has a photograph's palette (dozens of colours), not a "
                              "graphic's \u2014 this is footage or a photograph, not graphics on "
                              "a ground"));
  EXPECT_TRUE(photo.tracks.isEmpty());
  EXPECT_TRUE(photo.camera.isEmpty());
  EXPECT_EQ(photo.countCurve.size(), 6);
  EXPECT_EQ(photo.anchor.size(), 2);
  EXPECT_EQ(photo.summary,
            QStringList{QStringLiteral("motion trace unreliable: ") + *photo.unreliableBecause +
                        QStringLiteral(". Do not animate from it; if graphics sit over footage, "
                                       "the footage is a lift (or the user's own clip) and only "
                                       "the graphics are rebuilt.")});

  // Counts alternating 40 and 10 jitter; rising steadily from 10 to 40 do not.
  const auto dots = [](const std::function<int(int)>& count) {
    return drawn(10, [count](int i, QPainter& p) {
      for (int k = 0; k < count(i); ++k) p.drawRect(6 + (k % 10) * 30, 6 + (k / 10) * 40, 6, 6);
    });
  };
  const Trace jitter = traceFrames(dots([](int i) { return i % 2 ? 10 : 40; }), 0, 1, kFps);
  EXPECT_EQ(jitter.unreliableBecause,
            QString::fromUtf8("the element count jitters frame to frame \u2014 grain, footage or "
                              "texture rather than drawn elements"));
  EXPECT_EQ(jitter.countCurve[1], (QList<double>{0.067, 10}));
  const Trace rising = traceFrames(dots([](int i) { return 10 + i * 30 / 9; }), 0, 1, kFps);
  EXPECT_TRUE(rising.reliable);

  // The paper turns from white to dark blue at frame 5: a cut, and the
  // CUT line first.
  QList<Frame> cut = drawn(10, [](int, QPainter& p) { p.drawRect(20, 20, 30, 30); });
  const QList<Frame> blue = drawn(
      10, [](int, QPainter& p) { p.drawRect(20, 20, 30, 30); }, QColor(20, 30, 120));
  for (int i = 0; i < 10; ++i) {
    if (i >= 5) cut[i].image = blue[i].image;
    cut[i].seconds += 2;
  }
  const Trace twoShots = traceFrames(cut, 2, 3, kFps);
  EXPECT_EQ(twoShots.cuts, (QList<double>{0.333}));
  ASSERT_FALSE(twoShots.summary.isEmpty());
  EXPECT_EQ(twoShots.summary.first(),
            QString::fromUtf8("CUT at 2.33s (0.33s into the range): the range spans two shots "
                              "\u2014 the counts, entrances and exits before the cut belong to "
                              "the shot before. Study again from 2.33s for clean measurements."));
}

TEST(MotionTraceReliability, NoUsableFrameIsAFailure) {
  EXPECT_EQ(traceFailure([] { traceFrames({}, 0, 1, kFps); }), "No frames could be decoded");
  EXPECT_EQ(traceFailure([] {
              traceFrames({{QImage(4, 4, QImage::Format_RGB32), 0}}, 0, 1, kFps);
            }),
            "No frames could be decoded");
}

}  // namespace motion_trace_test
