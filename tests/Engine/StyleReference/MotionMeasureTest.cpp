// How much the picture moves inside shots: the per-shot means of the frame
// distances, the static share and the character they give.

#include "Engine/StyleReference/MotionMeasure.h"

#include "Engine/StyleReference/ShotDetection.h"

#include <gtest/gtest.h>

namespace {

using Measure::FrameMeasurement;
using StyleReference::Motion;
using StyleReference::Shot;

// Shots of three frames each, 0.5 s apart, whose two neighbouring distances
// are both the shot's mean (the mean red moves up and back by it).
struct Reference {
  QList<FrameMeasurement> frames;
  QList<Shot> shots;
};

Reference shotsMoving(const QList<double>& means, int framesPerShot = 3) {
  Reference r;
  double at = 0;
  for (double mean : means) {
    Shot shot;
    shot.startSeconds = at;
    for (int k = 0; k < framesPerShot; ++k) {
      FrameMeasurement m;
      m.timeSeconds = at;
      m.meanRed = 60 + (k % 2) * mean * 765.0 / 6.0;
      r.frames.append(m);
      at += 0.5;
    }
    shot.durationSeconds = at - shot.startSeconds;
    r.shots.append(shot);
  }
  return r;
}

TEST(MotionMeasure, CharacterFromTheShotMeans) {
  struct Case {
    const char* name;
    QList<double> means;
    double meanIntraShot;
    double staticShotRatio;
    Motion::Character character;
  };
  const Case cases[] = {
      {"three still shots of four",
       {0.01, 0.01, 0.01, 0.21},
       0.06,
       0.75,
       Motion::Character::locked},
      {"moving throughout", {0.1, 0.1}, 0.1, 0, Motion::Character::restless},
      {"some movement", {0.05, 0.03, 0.01}, 0.03, 0.333, Motion::Character::drifting},
      {"a mean of exactly 0.025 is not static", {0.025}, 0.025, 0, Motion::Character::restless},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reference r = shotsMoving(c.means);
    const auto motion = StyleReference::motion(r.frames, r.shots);
    ASSERT_TRUE(motion.has_value());
    EXPECT_DOUBLE_EQ(motion->meanIntraShot, c.meanIntraShot);
    EXPECT_EQ(motion->staticShotRatio, c.staticShotRatio);
    EXPECT_EQ(motion->character, c.character);
  }
  // The boundary case above is the boundary indeed.
  const Reference exact = shotsMoving({0.025});
  EXPECT_EQ(StyleReference::distance(exact.frames[0], exact.frames[1]), 0.025);
}

TEST(MotionMeasure, AbsentWithoutShotsOfTwoFrames) {
  const Reference twoFrames = shotsMoving({0.1}, 2);
  EXPECT_FALSE(StyleReference::motion(twoFrames.frames, twoFrames.shots));
  const Reference single = shotsMoving({0.1, 0.1, 0.1}, 1);
  EXPECT_FALSE(StyleReference::motion(single.frames, single.shots));
  EXPECT_FALSE(StyleReference::motion(single.frames, {}));
  // Shots of one frame are left out of the means.
  Reference mixed = shotsMoving({0.1}, 1);
  const Reference moving = shotsMoving({0.01, 0.01}, 3);
  for (FrameMeasurement f : moving.frames) {
    f.timeSeconds += 0.5;
    mixed.frames.append(f);
  }
  for (Shot s : moving.shots) {
    s.startSeconds += 0.5;
    mixed.shots.append(s);
  }
  const auto motion = StyleReference::motion(mixed.frames, mixed.shots);
  ASSERT_TRUE(motion);
  EXPECT_EQ(motion->staticShotRatio, 1);
  EXPECT_EQ(motion->character, Motion::Character::locked);
}

}  // namespace
