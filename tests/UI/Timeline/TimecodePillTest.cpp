// The time pill: what it shows, the grammar of typed times, and the popover
// driven by real clicks and key presses.

#include "UI/Timeline/TimecodePill.h"

#include "Design/Timecode.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Project/DocumentQueries.h"
#include "Platform/Media/MediaTime.h"

#include "TimelineFixture.h"

#include <gtest/gtest.h>
#include <QFrame>
#include <QLineEdit>

#include <cmath>

namespace {

using namespace TimelineTest;

TEST(TimecodePillParse, ReadsTheTypedTimeOrRefusesIt) {
  struct Case {
    const char* name;
    QString text;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"whole seconds", QStringLiteral("90"), 90},
      {"decimal seconds", QStringLiteral("12.5"), 12.5},
      {"minutes:seconds", QStringLiteral("1:30"), 90},
      {"two-character frame suffix", QStringLiteral("1:23.15"), 83.5},
      {"one-character suffix is frames, not tenths", QStringLiteral("1:23.5"), 83 + 5.0 / 30},
      {"suffix of 30 or more frames adds seconds", QStringLiteral("1:23.50"), 83 + 50.0 / 30},
      {"three characters after the point: a decimal", QStringLiteral("1:23.125"), 83.125},
      {"minutes:seconds:frames", QStringLiteral("0:05:12"), 5.4},
      {"timecode as shown", QStringLiteral("1:23:15"), 83.5},
      {"hours:minutes:seconds:frames", QStringLiteral("1:00:00:15"), 3600.5},
      {"empty minute", QStringLiteral(":30"), 30},
      {"empty seconds after a colon", QStringLiteral("2:"), 120},
      {"fields beyond their range", QStringLiteral("1:75:45"), 60 + 75 + 45.0 / 30},
      {"leading plus is absolute", QStringLiteral("+5"), 5},
      {"negative raised to 0", QStringLiteral("-5"), 0},
      {"spaces and tabs around", QStringLiteral(" \t1:30\t "), 90},
      {"too many fields", QStringLiteral("1:2:3:4:5"), std::nullopt},
      {"space after a colon", QStringLiteral("1: 30"), std::nullopt},
      {"space before a colon", QStringLiteral("1 :30"), std::nullopt},
      {"comma decimal", QStringLiteral("1,5"), std::nullopt},
      {"letters", QStringLiteral("abc"), std::nullopt},
      {"not a number", QStringLiteral("nan"), std::nullopt},
      {"empty", QString(), std::nullopt},
      {"spaces only", QStringLiteral("   "), std::nullopt},
      {"line break is not trimmed", QStringLiteral("5\n"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> got = TimecodePill::parse(c.text);
    ASSERT_EQ(got.has_value(), c.seconds.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.seconds, 1e-9);
    }
  }
}

TEST(TimecodePillParse, ReadsBackWhatThePillShows) {
  for (double t : {0.0, 83.5, 59.99, 3725.5, 7200.0}) {
    SCOPED_TRACE(t);
    const QString shown = Timecode::format(t, 30);
    const std::optional<double> back = TimecodePill::parse(shown);
    ASSERT_TRUE(back);
    // The text holds the time rounded down to its frame.
    EXPECT_LE(*back, t + 1e-9);
    EXPECT_GT(*back, t - 1.0 / 30 - 1e-9);
  }
}

// Every frame of the first ten minutes at 30 fps (and a stretch past the
// hour) shows as its own timecode, and that text reads back as the very
// double the frame grid gives the frame, in the shown form and, under an
// hour, with the frames as a suffix.
TEST(TimecodePillParse, EveryFrameRoundTripsToItsOwnTime) {
  const FrameGrid grid = FrameGrid::of(30);
  int wrong = 0;
  auto check = [&](qint64 k) {
    const double t = grid.seconds(k);
    const QString shown = Timecode::format(t, 30);
    QStringList texts{shown};
    if (shown.count(u':') == 2) {  // under an hour: also minutes:seconds.frames
      texts.append(shown);
      texts.last()[shown.lastIndexOf(u':')] = u'.';
    }
    for (const QString& text : texts) {
      const std::optional<double> back = TimecodePill::parse(text);
      if ((!back || *back != t || grid.frameAt(*back) != k) && ++wrong <= 5)
        ADD_FAILURE() << "frame " << k << " shown as " << text.toStdString() << " reads "
                      << (back ? *back : -1) << ", not " << t;
    }
  };
  for (qint64 k = 0; k < 18000; ++k) check(k);
  for (qint64 k = 107900; k < 108100; ++k) check(k);
  EXPECT_EQ(wrong, 0);
}

// A typed 0:03:04 is the time the export writes its frame 94 at, not a
// neighbouring double that only rounds to it.
TEST(TimecodePillParse, ATypedTimeIsTheExportsFrameTime) {
  ProjectState state;
  state.frameRate = 30;
  const DocumentQueries::FrameDuration frame = DocumentQueries::frameDurationRational(state);
  const double exported = MediaTime::make(94 * frame.value, frame.timescale).seconds();
  EXPECT_EQ(TimecodePill::parse(QStringLiteral("0:03:04")), exported);
  EXPECT_EQ(TimecodePill::parse(QStringLiteral("0:03.04")), exported);
  EXPECT_EQ(TimecodePill::parse(QStringLiteral("0:00:03:04")), exported);
  EXPECT_EQ(Timecode::format(exported, 30), QStringLiteral("0:03:04"));
}

struct PillTest : ::testing::Test {
  Services s;
  QWidget window;
  TimecodePill* pill = new TimecodePill(s.playhead, &window);

  void SetUp() override {
    ProjectState doc;
    doc.clips.append(video(0, 100));
    s.store.load(doc);
    pill->setTotalDuration(100);
    pill->move(20, 60);
    pill->resize(pill->sizeHint());
    window.resize(400, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Opens the popover with a click on the pill, types `text` and presses Return.
  void enter(const QString& text) {
    QTest::mouseClick(pill, Qt::LeftButton);
    ASSERT_TRUE(pill->isEditing());
    QLineEdit* field = pill->field();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
};

TEST_F(PillTest, ShowsThePlayheadAndTheLengthAtThirtyFrames) {
  s.playhead.setCurrentTime(83.5);
  EXPECT_EQ(pill->timeText(), QStringLiteral("1:23:15"));
  EXPECT_EQ(pill->durationText(), QStringLiteral("1:40:00"));
  s.playhead.setCurrentTime(3725.5);
  EXPECT_EQ(pill->timeText(), QStringLiteral("1:02:05:15"));
  EXPECT_EQ(pill->toolTip(), QStringLiteral("Click to type a time"));
}

TEST_F(PillTest, ReturnSeeksToATypedTimeAndCloses) {
  struct Case {
    const char* name;
    QString text;
    std::optional<double> seek;
  };
  const Case cases[] = {
      {"minutes and seconds", QStringLiteral("1:30"), 90},
      {"frames suffix", QStringLiteral("0:10.15"), 10.5},
      {"not a time: no seek", QStringLiteral("1: 30"), std::nullopt},
      {"past the end: the seek gets the typed time", QStringLiteral("500"), 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.playhead.seeks.clear();
    enter(c.text);
    EXPECT_FALSE(pill->isEditing());
    if (c.seek) {
      ASSERT_EQ(s.playhead.seeks.size(), 1);
      EXPECT_NEAR(s.playhead.seeks.first(), *c.seek, 1e-9);
    } else {
      EXPECT_TRUE(s.playhead.seeks.isEmpty());
    }
  }
  // The stand-in player keeps a seek within 30 s past the end.
  EXPECT_DOUBLE_EQ(s.playhead.currentTime(), 130);
}

TEST_F(PillTest, OpensWithTheCurrentFrameAndReturnGoesToItsStart) {
  s.playhead.setCurrentTime(10.05);  // frame 1 of second 10 starts at 10.0333
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(pill->isEditing());
  EXPECT_EQ(pill->field()->text(), QStringLiteral("0:10:01"));
  QTest::keyClick(pill->field(), Qt::Key_Return);
  ASSERT_EQ(s.playhead.seeks.size(), 1);
  EXPECT_NEAR(s.playhead.seeks.first(), 10 + 1.0 / 30, 1e-9);
}

TEST_F(PillTest, ClosingWithoutReturnSeeksNothingAndForgetsTheText) {
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(pill->isEditing());
  QTest::keyClicks(pill->field(), QStringLiteral("45"));
  pill->popover()->close();
  EXPECT_FALSE(pill->isEditing());
  EXPECT_TRUE(s.playhead.seeks.isEmpty());
  QTest::mouseClick(pill, Qt::LeftButton);
  EXPECT_EQ(pill->field()->text(), QStringLiteral("0:00:00"));
}

}  // namespace
