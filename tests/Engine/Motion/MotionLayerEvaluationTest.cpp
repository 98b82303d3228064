// What a layer shows at a time: deliveries, text unit starts, counter text
// and repeat counts.

#include "Engine/Motion/MotionCounter.h"
#include "Engine/Motion/MotionLayerEvaluation.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using Easing = MotionAnimation::Easing;
using Property = MotionAnimation::Property;
using MotionLayerEvaluation::performed;

MotionAnimation ramp(Property property, double from, double to, double start, double end) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.startSec = start;
  a.endSec = end;
  a.easing = Easing::linear;
  return a;
}

MotionLayer spoken(const QString& delivery, double start = 1) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::text;
  l.text = QStringLiteral("Now");
  l.delivery = delivery;
  l.deliveryStartSec = start;
  return l;
}

// Sets the default locale for the scope of a test.
class LocaleScope {
 public:
  explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
  ~LocaleScope() { QLocale::setDefault(saved_); }

 private:
  QLocale saved_;
};

}  // namespace

TEST(MotionLayerEvaluation, DeliveriesShapeTextLayers) {
  MotionLayer punch = spoken("punch");
  MotionLayer punchWithFadeIn = punch;
  punchWithFadeIn.animations = {ramp(Property::opacity, 0, 1, 1.0, 1.5)};
  MotionLayer punchWithExit = punch;
  punchWithExit.animations = {ramp(Property::opacity, 1, 0, 2.5, 3)};
  MotionLayer notText = punch;
  notText.kind = MotionLayer::Kind::rect;
  MotionLayer foreign = spoken("mumble");
  MotionLayer reveal = spoken("maskReveal");
  MotionLayer letters = spoken("letters");
  letters.opacity = 0.8;

  struct Case {
    const char* name;
    MotionLayer layer;
    Property property;
    double t;
    double want;
    double tolerance = 1e-9;
  };
  const Case cases[] = {
      {"punch hides before its start", punch, Property::opacity, 0.9, 0},
      {"punch fully in after its fade", punch, Property::opacity, 1.1, 1},
      {"punch hits from 116 %", punch, Property::scale, 1, 1.16},
      {"punch settles by 0.133 s", punch, Property::scale, 1.133, 1.0, 0.002},
      {"punch swells 2 % across the hold", punch, Property::scale, 3, 1.02},
      {"punch leaves position alone", punch, Property::x, 0.5, 0.5},
      {"a ramp starting with the delivery overrides it", punchWithFadeIn, Property::opacity, 1.25,
       0.5},
      {"... but the delivery still shapes scale", punchWithFadeIn, Property::scale, 1, 1.16},
      {"a later exit still hides before the start", punchWithExit, Property::opacity, 0.5, 0},
      {"a later exit is multiplied by the finished fade", punchWithExit, Property::opacity, 2.75,
       0.5},
      {"not a text layer: no delivery", notText, Property::opacity, 0.5, 1},
      {"foreign delivery hides before its start", foreign, Property::opacity, 0.5, 0},
      {"foreign delivery changes nothing after", foreign, Property::opacity, 1.01, 1},
      {"foreign delivery leaves scale", foreign, Property::scale, 1.01, 1},
      {"maskReveal unrevealed before", reveal, Property::reveal, 0.99, 0},
      {"maskReveal revealed 0.43 s in", reveal, Property::reveal, 1.44, 1},
      {"maskReveal hides before", reveal, Property::opacity, 0.5, 0},
      {"maskReveal keeps opacity after", reveal, Property::opacity, 1.2, 1},
      {"letters: opacity left to the ramps", letters, Property::opacity, 0, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(performed(c.layer, c.property, c.t, 3), c.want, c.tolerance);
  }
}

TEST(MotionLayerEvaluation, WhisperHoldIsAtLeastThreeTenths) {
  // Starting 0.1 s before the clip's end, the hold is 0.3 s: the swell is
  // half way 0.15 s in and complete only 0.3 s in, past the clip's end.
  const MotionLayer whisper = spoken("whisper", 2.9);
  const double atEnd = performed(whisper, Property::scale, 3.0, 3);
  EXPECT_LT(atEnd, 0.99);
  EXPECT_NEAR(performed(whisper, Property::scale, 3.2, 3), 1.0, 1e-9);
  // An explicit hold of 0 completes the swell at once (an infinite quotient
  // counts as 1) and is 97 % exactly at the start (0 / 0 counts as 0).
  MotionLayer zeroHold = whisper;
  zeroHold.deliveryHoldSec = 0;
  EXPECT_NEAR(performed(zeroHold, Property::scale, 2.9, 3), 0.97, 1e-9);
  EXPECT_NEAR(performed(zeroHold, Property::scale, 2.95, 3), 1.0, 1e-9);
}

TEST(MotionLayerEvaluation, UnitStartTimes) {
  MotionLayer letters;
  letters.unit = QStringLiteral("letter");
  letters.unitStartSec = 0.5;
  MotionLayer together = letters;
  together.unitStaggerSec = -1;
  MotionLayer timed;
  timed.unit = QStringLiteral("word");
  timed.unitStaggerSec = 0.08;
  timed.unitTimes = QList<double>{0.5, 0.9};
  MotionLayer karaoke;
  karaoke.unit = QStringLiteral("word");
  karaoke.unitStartSec = 1;
  karaoke.words =
      QList<MotionLayer::KaraokeWord>{{"one", 0.2, 0.4}, {"two", 0.6, 0.9}, {"three", 1.4, 1.8}};
  MotionLayer lines;
  lines.unit = QStringLiteral("line");
  MotionLayer karaokeLetters = karaoke;
  karaokeLetters.unit = QStringLiteral("letter");

  struct Case {
    const char* name;
    MotionLayer layer;
    int unit;
    double want;
  };
  const Case cases[] = {
      {"letters stagger 0.03 s", letters, 10, 0.5 + 0.3},
      {"negative stagger: all together", together, 7, 0.5},
      {"listed time", timed, 1, 0.9},
      {"past the list: last plus staggers", timed, 3, 0.9 + 0.16},
      {"karaoke word start", karaoke, 2, 1.4},
      {"past the words: from unitStartSec", karaoke, 3, 1 + 3 * 0.08},
      {"lines stagger 0.15 s", lines, 2, 0.3},
      {"word times only for word units", karaokeLetters, 1, 1 + 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MotionLayerEvaluation::unitStart(c.layer, c.unit), c.want, 1e-12);
  }
}

TEST(MotionLayerEvaluation, CounterTextInTheUsersLocale) {
  MotionLayer counter;
  counter.countFrom = 0;
  counter.countTo = 1000;
  counter.countStartSec = 0;
  counter.countEndSec = 1;
  counter.countEasing = Easing::linear;
  MotionLayer money = counter;
  money.countPrefix = QStringLiteral("$");
  money.countSuffix = QStringLiteral("+");
  MotionLayer half = counter;
  half.countTo = 2.5;
  MotionLayer negativeHalf = counter;
  negativeHalf.countTo = -2.5;
  MotionLayer big = counter;
  big.countTo = -1234567;
  MotionLayer plain = big;
  plain.countGrouping = false;
  MotionLayer instant = counter;
  instant.countStartSec = 2;
  instant.countEndSec = 2;
  MotionLayer noTarget = money;
  noTarget.countTo.reset();
  MotionLayer noStart = counter;
  noStart.countFrom.reset();
  noStart.countTo = 10;

  struct Case {
    const char* name;
    QLocale locale;
    MotionLayer layer;
    double t;
    std::optional<QString> want;
  };
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  const Case cases[] = {
      {"half way", us, counter, 0.5, "500"},
      {"prefix, grouping and suffix", us, money, 1, "$1,000+"},
      {"halves round away from zero", us, half, 1, "3"},
      {"negative halves too", us, negativeHalf, 1, "-3"},
      {"German grouping", german, big, 1, "-1.234.567"},
      {"no grouping: plain ASCII", german, plain, 1, "-1234567"},
      {"zero-length count completes 1 ms in", us, instant, 2.001, "1,000"},
      {"... and not before", us, instant, 2.0, "0"},
      {"from defaults to 0", us, noStart, 1, "10"},
      {"no countTo: no counter", us, noTarget, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocaleScope scope(c.locale);
    EXPECT_EQ(MotionCounter::counterText(c.layer, c.t), c.want);
  }
}

TEST(MotionLayerEvaluation, RepeatCountCountsTheLongestList) {
  MotionLayer none;
  none.repeatCount = 0;
  MotionLayer colours;
  colours.repeatCount = 3;
  colours.repeatColors = QList<QString>{"#111111", "#222222", "#333333", "#444444"};
  MotionLayer emptyValues;
  emptyValues.repeatCount = 1;
  emptyValues.repeatValues = QList<QString>{};
  MotionLayer numbers;
  numbers.repeatCount = 5;
  numbers.repeatNumbers = QList<double>{1, 2};
  MotionLayer negative;
  negative.repeatCount = -4;

  struct Case {
    const char* name;
    MotionLayer layer;
    int want;
  };
  const Case cases[] = {
      {"zero draws one", none, 1},
      {"four colours beat a count of three", colours, 4},
      {"an empty list counts 0", emptyValues, 1},
      {"count beats a shorter list", numbers, 5},
      {"negative draws one", negative, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MotionLayerEvaluation::effectiveRepeatCount(c.layer), c.want);
  }
}
