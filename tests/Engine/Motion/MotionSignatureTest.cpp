// Layer signatures: what they see change (and what they do not), whether a
// layer ever changes, and text unit counts.

#include "Engine/Motion/MotionMeter.h"
#include "MotionFixtures.h"

#include <gtest/gtest.h>

using namespace MotionFixture;

TEST(MotionSignature, UnitCountPerUnitKind) {
  struct Case {
    const char* name;
    QString text;
    std::optional<QString> unit;
    int want;
  };
  const QString hiThere = QStringLiteral("Hi  there\n");
  const Case cases[] = {
      {"words", hiThere, QStringLiteral("word"), 2},
      {"letters skip whitespace", hiThere, QStringLiteral("letter"), 7},
      {"one line", hiThere, QStringLiteral("line"), 1},
      {"absent unit counts words", hiThere, std::nullopt, 2},
      {"unknown unit counts words", hiThere, QStringLiteral("glyph"), 2},
      {"empty lines are not counted", QStringLiteral("a\n\n\nb\n"), QStringLiteral("line"), 2},
      {"tabs and line breaks split words", QStringLiteral("\ta\tb\nc "), QStringLiteral("word"), 3},
      {"an accented letter written with two code points counts once",
       QStringLiteral("e\u0301t\u00E9"), QStringLiteral("letter"), 3},
      {"an emoji counts once", QStringLiteral("\U0001F600!"), QStringLiteral("letter"), 2},
      {"empty text, words", QString(), QStringLiteral("word"), 1},
      {"empty text, letters", QString(), QStringLiteral("letter"), 1},
      {"empty text, lines", QString(), QStringLiteral("line"), 1},
      {"only blanks", QStringLiteral("  \n "), QStringLiteral("letter"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer l = text(c.text);
    l.unit = c.unit;
    EXPECT_EQ(MotionMeter::unitCount(l), c.want);
  }
  MotionLayer absent = layer(Kind::text);
  absent.unit = QStringLiteral("word");
  EXPECT_EQ(MotionMeter::unitCount(absent), 1);
}

TEST(MotionSignature, EverChanges) {
  struct Case {
    const char* name;
    MotionLayer layer;
    bool want;
  };
  MotionLayer letters = text(QStringLiteral("Go"));
  letters.letterStaggerSec = 0.05;
  letters.letterStartSec = 1;
  MotionLayer words = text(QStringLiteral("one two"));
  words.unit = QStringLiteral("word");
  words.unitStartSec = 2;
  MotionLayer counter = text(QString());
  counter.countTo = 100;
  counter.countStartSec = 1;
  counter.countEndSec = 2;
  MotionLayer sameCount = counter;
  sameCount.countFrom = 100;
  MotionLayer karaoke = text(QStringLiteral("a b"));
  karaoke.karaoke = true;
  karaoke.words = QList<MotionLayer::KaraokeWord>{{"a", 1, 1.5}, {"b", 1.5, 2}};
  MotionLayer karaokeOff = karaoke;
  karaokeOff.karaoke = false;
  MotionLayer delivered = text(QStringLiteral("Now"));
  delivered.delivery = QStringLiteral("punch");
  delivered.deliveryStartSec = 1;
  MotionLayer still = layer(Kind::group);
  still.children = QList<MotionLayer>{layer(Kind::rect)};
  MotionLayer movingChild = layer(Kind::group);
  movingChild.children =
      QList<MotionLayer>{layer(Kind::rect), layer(Kind::rect, {ramp(Property::y, 0.5, 0.4, 2, 3)})};
  MotionLayer lateChild = movingChild;
  lateChild.childTimeOffsetSec = 5;  // the child's ramp would start at 7 s, after the clip
  MotionLayer lateRamp = layer(Kind::rect, {ramp(Property::x, 0.5, 0.6, 4.05, 5)});

  const Case cases[] = {
      {"ramp from 2 to 3 s", layer(Kind::rect, {ramp(Property::x, 0.2, 0.8, 2, 3)}), true},
      {"ramp over before the first sample",
       layer(Kind::rect, {ramp(Property::opacity, 0, 1, 0, 0.05)}), true},
      {"ramp that does not change the value",
       layer(Kind::rect, {ramp(Property::opacity, 1, 1, 0, 2)}), false},
      {"ramp starting after the clip", lateRamp, false},
      {"image without animations", layer(Kind::image), false},
      {"rect without animations", layer(Kind::rect), false},
      {"circle without animations", layer(Kind::circle), false},
      {"text without animations", text(QStringLiteral("Still")), false},
      {"video always moves", layer(Kind::video), true},
      {"web always moves", layer(Kind::web), true},
      {"letter stagger", letters, true},
      {"word units", words, true},
      {"counter", counter, true},
      {"counter that counts nothing", sameCount, false},
      {"karaoke words", karaoke, true},
      {"words without karaoke", karaokeOff, false},
      {"delivery", delivered, true},
      {"group of still children", still, false},
      {"group with a moving child", movingChild, true},
      {"child clock offset past the clip", lateChild, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MotionMeter::everChanges(c.layer, 4, 30), c.want);
  }
}

TEST(MotionSignature, ComparesEverySampleWithTimeZeroNotItsPredecessor) {
  // A ramp that drifts by 0.00005 per 3 frames: no two neighbouring samples
  // differ by more than 0.0001, but the end is 0.002 from the start.
  const MotionLayer drift =
      layer(Kind::rect, {ramp(Property::x, 0.5, 0.502, 0, 4, Easing::linear)});
  EXPECT_TRUE(MotionMeter::everChanges(drift, 4, 30));
  // A change smaller than the tolerance is no change.
  const MotionLayer tiny =
      layer(Kind::rect, {ramp(Property::x, 0.5, 0.50009, 0, 4, Easing::linear)});
  EXPECT_FALSE(MotionMeter::everChanges(tiny, 4, 30));
}

TEST(MotionSignature, ChildrenRunOnTheirGroupsClock) {
  // A child's ramp from 0 to 1 s (x 0 to 0.8) inside a group whose children start 2 s
  // late: the child is still at 0.5 s, moving at 2.5 s.
  MotionLayer group = layer(Kind::group);
  group.childTimeOffsetSec = 2;
  group.children =
      QList<MotionLayer>{layer(Kind::rect, {ramp(Property::x, 0, 0.8, 0, 1, Easing::linear)})};
  const std::vector<double> early = MotionMeter::signature(group, 0.5, 4);
  const std::vector<double> start = MotionMeter::signature(group, 1.0, 4);
  const std::vector<double> middle = MotionMeter::signature(group, 2.5, 4);
  ASSERT_EQ(early.size(), 28u);  // 14 of the group, 14 of the child
  EXPECT_EQ(early, start);
  EXPECT_DOUBLE_EQ(early[14], 0.5);  // the child's own x before its ramp
  EXPECT_DOUBLE_EQ(middle[14], 0.4);
}
