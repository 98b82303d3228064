// The take card kit on the offscreen platform: the time stamp, the flow
// the cards lay their controls out with, the scrubber's played part and
// its seeks under real mouse events, the picker and the play button.

#include "Design/QorColors.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/PillFlow.h"
#include "UI/Takes/TakeElapsed.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"

#include "support/GenerationStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

TEST(TakeElapsedStamp, RoundsHalvesAwayAndNeverRollsIntoHours) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.49, "0:00"}, {0.5, "0:01"},  {9.5, "0:10"},   {59.5, "1:00"},
               {61, "1:01"},   {600, "10:00"}, {3600, "60:00"}, {-61, "-1:-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(TakeElapsed::stamp(c.seconds), c.text);
  }
}

// The elapsed time counts from the clip's start and stops at its length.
TEST(TakeElapsedView, CountsFromTheClipsStartUpToItsLength) {
  ProjectStore store;
  PlaybackController playback;
  TakeElapsed elapsed(playback.clock());
  elapsed.setRange(10, 12.6);
  const struct {
    double playhead;
    const char* text;
  } cases[] = {{5, "0:00"}, {10, "0:00"}, {15.4, "0:05"}, {22.6, "0:13"}, {40, "0:13"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.playhead);
    playback.seek(c.playhead);
    EXPECT_EQ(elapsed.text(), c.text);
  }
}

// The cards' flow: the trailing spacing counts when the next item is
// tried, an over-wide item sits alone on its row, no width is one row.
TEST(TakeFlow, MeasuresAndPlacesRowsAtTheLeadingEdge) {
  const QSizeF item(50, 20);
  const struct {
    const char* name;
    QList<QSizeF> sizes;
    std::optional<double> width;
    QList<QPointF> origins;
    QSizeF size;
  } cases[] = {
      {"two fit in 120, the third wraps",
       {item, item, item},
       120,
       {{0, 0}, {55, 0}, {0, 25}},
       {120, 45}},
      {"the trailing spacing counts (105 + 5 + 50 > 155)",
       {item, item, item},
       155,
       {{0, 0}, {55, 0}, {0, 25}},
       {155, 45}},
      {"three fit in 160", {item, item, item}, 160, {{0, 0}, {55, 0}, {110, 0}}, {160, 20}},
      {"an over-wide item stays on the first row",
       {QSizeF(200, 30), item},
       120,
       {{0, 0}, {0, 35}},
       {120, 55}},
      {"no width: one row",
       {item, item, item, item},
       std::nullopt,
       {{0, 0}, {55, 0}, {110, 0}, {165, 0}},
       {std::numeric_limits<double>::infinity(), 20}},
      {"nothing", {}, 120, {}, {120, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF size = PillFlow::size(c.sizes, c.width, 5);
    EXPECT_EQ(size.width(), c.size.width());  // exact: infinity included
    EXPECT_EQ(size.height(), c.size.height());
    const double w = c.width.value_or(std::numeric_limits<double>::infinity());
    const QList<QRectF> placed =
        PillFlow::place(c.sizes, QRectF(10, 7, w, 500), 5, /*centered=*/false);
    ASSERT_EQ(placed.size(), c.origins.size());
    for (qsizetype i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].topLeft(), c.origins[i] + QPointF(10, 7)) << i;
      EXPECT_EQ(placed[i].size(), c.sizes[i]) << i;
    }
  }
}

// A real 5 s sound, its peaks loaded by the scrubber, the playhead moved
// through a real controller.
struct Scrubber : ::testing::Test {
  QTemporaryDir dir;
  ProjectStore store;
  PlaybackController playback;
  std::unique_ptr<TakeScrubber> view;
  QList<double> seeks;
  QString path;

  void SetUp() override {
    path = dir.filePath("take.mp3");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray mp3 = GenerationStandIn::mp3(5.0);
    ASSERT_FALSE(mp3.isEmpty()) << "needs the ffmpeg program";
    f.write(mp3);
    f.close();
    view = std::make_unique<TakeScrubber>(playback.clock());
    view->seek = [this](double f) { seeks.append(f); };
    view->resize(200, 40);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // Columns of the grab holding the accent colour, and the playhead's.
  int accentColumns(const QImage& img, const QColor& colour) const {
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (QColor(img.pixel(x, y)) == colour) {
          ++n;
          break;
        }
    return n;
  }
};

TEST_F(Scrubber, FillsThePlayedPartUnderItsMaskAndShowsThePlayheadInside) {
  view->setRange({QUrl::fromLocalFile(path), 0, 4, 10});
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const QImage img = view->grab().toImage();  // the bars stand once the peaks are in
    return QColor(img.pixel(0, 39)) != QColor(img.pixel(0, 0));
  }));
  const struct {
    const char* name;
    double playhead;
    double played;
    bool playhead_shown;
  } cases[] = {
      {"before the clip", 5, 0, false},
      {"half way", 12, 0.5, true},
      {"at the end", 14, 1, false},
      {"past the end", 20, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playback.seek(c.playhead);
    EXPECT_DOUBLE_EQ(view->played(), c.played);
    EXPECT_EQ(view->showsPlayhead(), c.playhead_shown);
    const QImage img = view->grab().toImage();
    const int accent = accentColumns(img, QorColors::accent);
    EXPECT_NEAR(accent, c.played * 200 / 2, 3) << "every other column is a bar";
    EXPECT_EQ(accentColumns(img, QorColors::accentHi) > 0, c.playhead_shown);
  }

  // A clip without length: grey only, no playhead, and a tap still seeks.
  view->setRange({QUrl::fromLocalFile(path), 0, 0, 10});
  playback.seek(12);
  const QImage img = view->grab().toImage();
  EXPECT_EQ(accentColumns(img, QorColors::accent), 0);
  EXPECT_EQ(accentColumns(img, QorColors::accentHi), 0);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 20));
  EXPECT_EQ(seeks, QList<double>{0.25});
}

TEST_F(Scrubber, TapsAndDragsSeekByTheFractionOfTheWidth) {
  view->setRange({QUrl::fromLocalFile(path), 0, 4, 0});
  const auto drag = [&](QList<int> xs) {
    seeks.clear();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(xs.first(), 20));
    for (qsizetype i = 1; i < xs.size(); ++i) QTest::mouseMove(view.get(), QPoint(xs[i], 20));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(xs.last(), 20));
    return seeks;
  };
  EXPECT_EQ(drag({199}), QList<double>{199 / 200.0}) << "a tap at the trailing edge";
  EXPECT_EQ(drag({100, 101}), QList<double>{0.5}) << "under 2 pt: a tap where it began";
  EXPECT_EQ(drag({100, 150, 260, 300}), (QList<double>{0.75, 1, 1})) << "past the end: 1";
  EXPECT_EQ(drag({100, 40, -30}), (QList<double>{0.2, 0})) << "past the start: 0";
}

TEST(TakePickerView, NumbersTheTakesAndReportsTheTappedIndex) {
  TakePicker picker;
  QList<int> chosen;
  picker.select = [&](int i) { chosen.append(i); };
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

  picker.setState(0, 0, false);
  EXPECT_TRUE(picker.numbers().isEmpty());
  EXPECT_FALSE(picker.showsBusyMark());
  picker.setState(0, 0, true);
  EXPECT_TRUE(picker.showsBusyMark());

  picker.setState(3, 7, false);  // outside the takes: nothing lit
  ASSERT_EQ(picker.numbers().size(), 3);
  for (TakeNumber* n : picker.numbers()) EXPECT_FALSE(n->isActive());
  picker.setState(3, 1, true);
  EXPECT_TRUE(picker.numbers()[1]->isActive());
  QTest::mouseClick(picker.numbers()[2], Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(chosen, QList<int>{2}) << "numbers stay tappable while a take is made";
  QTest::mouseClick(picker.numbers()[2], Qt::LeftButton, {}, QPoint(1, 1));  // outside the circle
  EXPECT_EQ(chosen, QList<int>{2});

  picker.setState(1, 0, false);
  EXPECT_EQ(picker.numbers().size(), 1);
  EXPECT_TRUE(picker.numbers()[0]->isActive());
}

TEST(TakePlayButtonView, DisabledIsGreyWithoutGlowOrGrowthAndIgnoresClicks) {
  EXPECT_EQ(TakePlayButton::look(false, true), (TakePlayButton::Look{QorColors::fg20, 0, 6, 1}));
  EXPECT_EQ(TakePlayButton::look(true, true),
            (TakePlayButton::Look{QorColors::accentHi, 0.35, 10, 1.05}));
  EXPECT_EQ(TakePlayButton::look(true, false),
            (TakePlayButton::Look{QorColors::accent, 0.35, 6, 1}));

  TakePlayButton button;
  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  const QPoint centre = button.rect().center();
  button.setEnabled(false);
  QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
  EXPECT_EQ(clicks, 0);
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  };
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        const QImage img = button.grab().toImage();
        return near(QColor(img.pixel(centre + QPoint(8, -8))),
                    QorColors::over(QorColors::fg20, QColor(img.pixel(0, 0))));
      },
      60000))
      << "the fg20 circle once the change has eased";
  button.setEnabled(true);
  QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
