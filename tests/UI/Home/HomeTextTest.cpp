#include "UI/Home/HomeText.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace {

TEST(HomeTextTest, WhenLabelFollowsTheAgeTable) {
  const QDateTime now = QDateTime::currentDateTime();
  const struct {
    const char* name;
    qint64 secondsAgo;
    const char* text;  // nullptr: the lower-cased month and day
  } cases[] = {
      {"89 s", 89, "just now"},
      {"90 s", 90, "1m ago"},
      {"3,599 s", 3599, "59m ago"},
      {"3,600 s", 3600, "1h ago"},
      {"a second under a day", 86399, "23h ago"},
      {"one day", 86400, "yesterday"},
      {"a second under two days", 172799, "yesterday"},
      {"two days", 172800, "2d ago"},
      {"a second under a week", 604799, "6d ago"},
      {"a week", 604800, nullptr},
      {"ten minutes ahead", -600, "just now"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDateTime date = now.addSecs(-c.secondsAgo);
    const QString expected = c.text ? QString::fromLatin1(c.text)
                                    : QLocale().toString(date, QStringLiteral("MMM d")).toLower();
    EXPECT_EQ(HomeText::whenLabel(date, now), expected);
  }
}

TEST(HomeTextTest, WhenLabelWritesTheMonthAndDayLowerCased) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDateTime march7(QDate(2026, 3, 7), QTime(12, 0));
  EXPECT_EQ(HomeText::whenLabel(march7, march7.addDays(30)), QStringLiteral("mar 7"));
  QLocale::setDefault(before);
}

VideoClip clip(double duration, double speed = 1, double start = 0) {
  VideoClip c;
  c.sourceStart = start;
  c.sourceDuration = duration;
  c.speed = speed;
  return c;
}

TEST(HomeTextTest, StagedLineCountsClipsAndTheirTimelineLength) {
  const struct {
    const char* name;
    QList<VideoClip> clips;
    const char* line;
  } cases[] = {
      {"sounds only", {}, "sound ready"},
      {"one clip of 42 s", {clip(42)}, "1 clip \u00B7 42s"},
      {"59.4 s in total", {clip(30), clip(29.4)}, "2 clips \u00B7 59s"},
      {"59.5 s rounds up to a minute", {clip(30), clip(29.5)}, "2 clips \u00B7 1:00"},
      {"65 s", {clip(20), clip(20), clip(25)}, "3 clips \u00B7 1:05"},
      {"90 s at speed 2", {clip(90, 2)}, "1 clip \u00B7 45s"},
      {"speed 0 plays at 1", {clip(50, 0)}, "1 clip \u00B7 50s"},
      {"a negative speed plays at 1", {clip(50, -2)}, "1 clip \u00B7 50s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HomeText::stagedLine(c.clips), QString::fromUtf8(c.line));
  }
}

TEST(HomeTextTest, LengthTextRoundsHalvesAwayFromZero) {
  EXPECT_EQ(HomeText::lengthText(8), QStringLiteral("8s"));
  EXPECT_EQ(HomeText::lengthText(59.4), QStringLiteral("59s"));
  EXPECT_EQ(HomeText::lengthText(59.5), QStringLiteral("1:00"));
  EXPECT_EQ(HomeText::lengthText(125), QStringLiteral("2:05"));
  EXPECT_EQ(HomeText::lengthText(0.4), QStringLiteral("0s"));
}

TEST(HomeTextTest, PosterTimeIsATenthInAtMostHalfASecond) {
  EXPECT_DOUBLE_EQ(HomeText::posterTime(clip(2, 1, 10)), 10.2);
  EXPECT_DOUBLE_EQ(HomeText::posterTime(clip(40, 1, 10)), 10.5);
  EXPECT_DOUBLE_EQ(HomeText::posterTime(clip(3)), 0.3);
  EXPECT_DOUBLE_EQ(HomeText::posterTime(clip(5)), 0.5);
}

TEST(HomeTextTest, DisplayNameDropsOnlyTheExtension) {
  EXPECT_EQ(HomeText::displayName(QStringLiteral("/a/Trip.qor")), QStringLiteral("Trip"));
  EXPECT_EQ(HomeText::displayName(QStringLiteral("/a/My.Trip.QOR")), QStringLiteral("My.Trip"));
}

}  // namespace
