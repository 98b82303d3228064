// The motion meter: dead frames, still stretches and elements in flight,
// the published dictionary, and the instants chosen for preview frames.

#include "Engine/Motion/MotionMeter.h"
#include "MotionFixtures.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace MotionFixture;

namespace {

const QSizeF kHD(1920, 1080);

// A rect hidden until its linear fade in.
MotionLayer fade(double start, double end) {
  MotionLayer l = layer(Kind::rect, {ramp(Property::opacity, 0, 1, start, end, Easing::linear)});
  l.opacity = 0;
  return l;
}

}  // namespace

TEST(MotionMeter, DeadFramesStillStretchesAndElementsInFlight) {
  struct Case {
    const char* name;
    MotionSpec spec;
    double fps;
    double dead;
    double longest;
    int peak;
  };
  MotionLayer maskVideo = layer(Kind::video);
  maskVideo.isMaskSource = true;
  MotionSpec pushed = spec(4, {});
  pushed.camera = MotionCamera{};
  pushed.camera->animations = {ramp(Property::scale, 1, 1.05, 0, 1, Easing::linear)};
  MotionSpec stillCamera = spec(4, {});
  stillCamera.camera = MotionCamera{};

  const Case cases[] = {
      {"nothing at all", spec(4, {}), 30, 100, 4, 0},
      {"a fade over the whole clip", spec(2, {fade(0, 2)}), 30, 0, 0, 1},
      {"a fade over the first second, then a hold", spec(2, {fade(0, 1)}), 30, 50, 1, 1},
      {"a still middle third", spec(3, {fade(0, 1), fade(2, 3)}), 30, 100.0 / 3, 1, 1},
      {"two layers moving together", spec(2, {fade(0, 1), fade(0.5, 2)}), 30, 0, 0, 2},
      {"a video moves every step", spec(2, {layer(Kind::video)}), 30, 0, 0, 1},
      {"a mask source never counts", spec(2, {maskVideo}), 30, 100, 2, 0},
      {"a camera push counts", pushed, 30, 75, 3, 1},
      {"a still camera", stillCamera, 30, 100, 4, 0},
      // 0.1 s is metered as 0.2 s: 1 step at 5 fps, raised to 2; the
      // samples fall at 0, 0.2 and 0.2, so the last step is always dead.
      {"a very short clip", spec(0.1, {fade(0, 0.2)}), 5, 50, 0.2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MotionMeter m = MotionMeter::measure(c.spec, kHD, c.fps);
    EXPECT_NEAR(m.deadPercent, c.dead, 1e-9);
    EXPECT_NEAR(m.longestStillSeconds, c.longest, 1e-9);
    EXPECT_EQ(m.peakElementsInFlight, c.peak);
  }
}

TEST(MotionMeter, CarriesTheLintOfTheDocument) {
  const MotionSpec s = spec(4, {text(QStringLiteral("Still"))});
  const MotionMeter m = MotionMeter::measure(s, kHD, 30);
  EXPECT_EQ(m.lintIssues, MotionLint::check(s, kHD, 30));
  ASSERT_EQ(m.lintIssues.size(), 3);  // static-layer, no-exit, hard-stop
}

TEST(MotionMeter, DictionaryRoundsForTheModel) {
  MotionMeter m;
  m.deadPercent = 100.0 / 3;
  m.longestStillSeconds = 14.0 / 30;
  m.peakElementsInFlight = 3;
  m.lintIssues = {
      {QStringLiteral("warn"), 2, QStringLiteral("no-exit"), QStringLiteral("a")},
      {QStringLiteral("error"), std::nullopt, QStringLiteral("hard-stop"), QStringLiteral("b")}};
  const QJsonObject d = m.dictionary();
  EXPECT_EQ(d.value("deadPercent"), QJsonValue(33.3));
  EXPECT_EQ(d.value("longestStillSeconds"), QJsonValue(0.47));
  EXPECT_EQ(d.value("peakElementsInFlight"), QJsonValue(3));
  EXPECT_EQ(d.value("lintIssues"),
            QJsonValue(QJsonArray{
                QJsonObject{{"severity", "warn"}, {"layer", 2}, {"rule", "no-exit"}, {"fix", "a"}},
                QJsonObject{{"severity", "error"}, {"rule", "hard-stop"}, {"fix", "b"}}}));

  struct Case {
    double dead, longest, wantDead, wantLongest;
  };
  const Case halves[] = {{12.25, 0.125, 12.3, 0.13}, {0.04, 0.004, 0, 0}, {100, 4, 100, 4}};
  for (const Case& c : halves) {
    SCOPED_TRACE(c.dead);
    MotionMeter h;
    h.deadPercent = c.dead;
    h.longestStillSeconds = c.longest;
    EXPECT_EQ(h.dictionary().value("deadPercent").toDouble(), c.wantDead);
    EXPECT_EQ(h.dictionary().value("longestStillSeconds").toDouble(), c.wantLongest);
  }
}

TEST(MotionMeter, SampleTimes) {
  struct Case {
    const char* name;
    MotionSpec spec;
    int count;
    double fps;
    QList<double> want;
  };
  // Everything has arrived by 0.5 s: the settle time is 0.3 × 4 s.
  const MotionSpec early = spec(4, {fade(0, 0.5), layer(Kind::rect)});
  // The arrival at 1.8 s sets the settle time; one at 3 s is capped at 2 s.
  const MotionSpec later = spec(4, {fade(0, 1.8)});
  const MotionSpec latest = spec(4, {fade(0, 3)});
  MotionLayer lateMask = fade(0, 3);
  lateMask.isMaskSource = true;
  const MotionSpec masked = spec(4, {fade(0, 0.5), lateMask});

  const Case cases[] = {
      {"twelve on a 4 s clip",
       early,
       12,
       30,
       {0.1, 0.3, 0.5, 0.7, 0.9, 1.1, 1.2 + 1 / 3., 2.2, 1.2 + 5 / 3., 3.2 + 0.8 / 6, 3.6,
        3.2 + 4 / 6. * 1.0}},
      {"a mask source's arrival does not count",
       masked,
       12,
       30,
       {0.1, 0.3, 0.5, 0.7, 0.9, 1.1, 1.2 + 1 / 3., 2.2, 1.2 + 5 / 3., 3.2 + 0.8 / 6, 3.6,
        3.2 + 4 / 6. * 1.0}},
      {"at least four", early, 1, 30, {0.3, 0.9, 2.2, 3.6}},
      {"settle time from the arrival", later, 4, 30, {0.45, 1.35, 2.5, 3.6}},
      {"settle time at most half", latest, 4, 30, {0.5, 1.5, 2.6, 3.6}},
      // 0.2 s at 30 fps: spread times that share a frame keep the first,
      // and the tail is clamped a frame before the end.
      {"a short clip keeps one time per frame",
       spec(0.2, {}),
       12,
       30,
       {0.005, 0.025, 0.055, 0.11, 0.06 + 0.25 / 3, 0.2 - 1 / 30.}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<double> got = MotionMeter::sampleTimes(c.spec, c.count, c.fps);
    ASSERT_EQ(got.size(), c.want.size());
    for (qsizetype i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << i;
  }
}
