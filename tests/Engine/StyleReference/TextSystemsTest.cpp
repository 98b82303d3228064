// Text systems from read lines: the frames they are read at, clustering by
// size and height, runs and holds, the roles, samples, and the defaults of
// a system without a measurable look.

#include "Engine/StyleReference/TextSystems.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using StyleReference::RawText;

// A line at vertical position `pos` (from the top) `h` high.
RawText rawLine(double time, double pos, double h, QString s = "Caption text", int frameLines = 1) {
  const double midY = 1 - pos;
  return RawText{time, QRectF(0.2, midY - h / 2, 0.6, h), std::move(s), 0.9, frameLines};
}

// Lines at each whole second + 0.5 within the runs [from, to).
QList<RawText> shownLines(const QList<std::pair<int, int>>& runs, double pos, double h,
                          const QString& s = "Caption text", int frameLines = 1) {
  QList<RawText> lines;
  for (const auto& [from, to] : runs)
    for (int t = from; t < to; ++t) lines.append(rawLine(t + 0.5, pos, h, s, frameLines));
  return lines;
}

}  // namespace

TEST(TextSystemsTest, FramesAreTakenAboutOnceASecondWithinTwelveAndOneFifty) {
  EXPECT_TRUE(StyleReference::systemFrameTimes(2.0).isEmpty());
  const QList<double> short_ = StyleReference::systemFrameTimes(2.5);
  ASSERT_EQ(short_.size(), 12);
  EXPECT_NEAR(short_.first(), 0.104, 0.0005);
  EXPECT_NEAR(short_.last(), 2.396, 0.0005);
  const QList<double> tenMinutes = StyleReference::systemFrameTimes(600);
  ASSERT_EQ(tenMinutes.size(), 150);
  EXPECT_DOUBLE_EQ(tenMinutes[1] - tenMinutes[0], 4);
  const QList<double> minute = StyleReference::systemFrameTimes(60);
  ASSERT_EQ(minute.size(), 60);
  EXPECT_DOUBLE_EQ(minute[0], 0.5);
  EXPECT_DOUBLE_EQ(minute[59], 59.5);
}

TEST(TextSystemsTest, ACaptionShownTwiceHasTwoRunsOfFiveSeconds) {
  const auto read = StyleReference::systemsOf(shownLines({{10, 15}, {40, 45}}, 0.85, 0.05), {}, 60);
  ASSERT_EQ(read.systems.size(), 1);
  const auto& s = read.systems.first();
  EXPECT_EQ(s.role, "caption");
  EXPECT_EQ(s.appearances, 2);
  EXPECT_DOUBLE_EQ(s.meanHoldSeconds, 5);
  EXPECT_DOUBLE_EQ(s.coverage, 0.167);
  EXPECT_DOUBLE_EQ(s.y, 0.85);
  EXPECT_DOUBLE_EQ(s.heightFrac, 0.05);
  EXPECT_DOUBLE_EQ(s.meanWords, 2);
  // No specimen: the defaults.
  EXPECT_EQ(s.colorHex, "#FFFFFF");
  EXPECT_FALSE(s.backgroundHex.has_value());
  EXPECT_EQ(s.weightClass, 5);
  EXPECT_EQ(s.widthClass, 5);
  EXPECT_FALSE(s.uppercase);
}

TEST(TextSystemsTest, RolesByTheFirstRuleThatHolds) {
  const QList<std::pair<int, int>> sixRuns{{1, 2}, {5, 6}, {9, 10}, {13, 14}, {17, 18}, {21, 22}};
  struct Case {
    const char* name;
    QList<RawText> lines;
    QString role;
  };
  const QList<Case> cases{
      {"many lines a frame, tall", shownLines({{1, 4}}, 0.5, 0.15, "Phone rawLine", 6),
       "screenContent"},
      {"tall", shownLines({{1, 4}}, 0.5, 0.12), "title"},
      {"low on the screen, six runs", shownLines(sixRuns, 0.8, 0.04), "caption"},
      {"mid-screen, six runs", shownLines(sixRuns, 0.5, 0.04), "overlay"},
      {"mid-screen, two runs", shownLines({{1, 3}, {20, 22}}, 0.5, 0.04), "lowerThird"},
  };
  for (const Case& c : cases) {
    const auto read = StyleReference::systemsOf(c.lines, {}, 60);
    ASSERT_EQ(read.systems.size(), 1) << c.name;
    EXPECT_EQ(read.systems.first().role, c.role) << c.name;
  }
}

TEST(TextSystemsTest, LinesJoinTheirSeedBySizeAndHeight) {
  // Half as tall at the same height: a cluster of its own; 0.6 joins.
  const auto clusters = StyleReference::cluster(
      {rawLine(1, 0.5, 0.1), rawLine(2, 0.5, 0.05), rawLine(3, 0.52, 0.06), rawLine(4, 0.5, 0.05)});
  ASSERT_EQ(clusters.size(), 2);
  EXPECT_EQ(clusters[0].size(), 2);  // 0.1 and 0.06
  EXPECT_EQ(clusters[1].size(), 2);  // the two of 0.05
  // A single large line stays; a single small one goes.
  EXPECT_EQ(StyleReference::cluster({rawLine(1, 0.2, 0.09)}).size(), 1);
  EXPECT_TRUE(StyleReference::cluster({rawLine(1, 0.2, 0.08)}).isEmpty());
  // Too far apart vertically to join.
  EXPECT_EQ(StyleReference::cluster({rawLine(1, 0.2, 0.09), rawLine(1, 0.3, 0.09)}).size(), 2);
}

TEST(TextSystemsTest, SystemsAreOrderedByCoverageAndKeepTheFiveLongestSamples) {
  QList<RawText> lines = shownLines({{1, 3}}, 0.5, 0.04);  // 2 s
  for (int i = 0; i < 7; ++i)
    lines.append(rawLine(10 + i + 0.5, 0.85, 0.05, QString(i + 3, u'x') + QStringLiteral(" word")));
  const auto read = StyleReference::systemsOf(lines, {}, 60);
  ASSERT_EQ(read.systems.size(), 2);
  EXPECT_EQ(read.systems[0].role, "caption");
  EXPECT_GT(read.systems[0].coverage, read.systems[1].coverage);
  ASSERT_EQ(read.systems[0].samples.size(), 5);
  EXPECT_EQ(read.systems[0].samples.first(), QString(9, u'x') + " word");
  EXPECT_EQ(read.systems[0].samples.last(), QString(5, u'x') + " word");
  EXPECT_TRUE(StyleReference::systemsOf({}, {}, 60).systems.isEmpty());
  EXPECT_TRUE(StyleReference::systemsOf(lines, {}, 2).systems.isEmpty());
}

TEST(TextSystemsTest, TheLookComesFromTheBestSpecimenOfTheNearBands) {
  QImage frame(640, 360, QImage::Format_RGBA8888);
  frame.fill(QColor(0, 0, 80));
  const RawText weak = rawLine(1.5, 0.88, 0.05, "WEAK");
  RawText strong = rawLine(2.5, 0.78, 0.06, "STRONG LINE");
  for (int y = 273; y < 289; ++y)  // inside the line's box (rows 270…291)
    for (int x = 140; x < 500; x += 3) frame.setPixelColor(x, y, QColor(255, 220, 0));
  StyleReference::SpecimenTable table;
  StyleReference::offer(table, weak, QImage());
  StyleReference::offer(table, strong, frame);
  ASSERT_EQ(table.size(), 2u);  // bands 9 and 8
  EXPECT_EQ(StyleReference::band(weak.box), 9);
  EXPECT_EQ(StyleReference::band(strong.box), 8);
  // A weaker line does not replace the band's entry.
  StyleReference::offer(table, rawLine(3.5, 0.78, 0.03, "small"), QImage());
  EXPECT_EQ(table.at(8).string, "STRONG LINE");

  const auto read = StyleReference::systemsOf(shownLines({{10, 15}}, 0.88, 0.05, "lower words"),
                                              std::move(table), 60);
  ASSERT_EQ(read.systems.size(), 1);
  const auto& s = read.systems.first();
  EXPECT_EQ(s.colorHex, "#FFDC00");
  EXPECT_EQ(s.backgroundHex, "#000050");
  EXPECT_TRUE(s.uppercase) << "judged on the specimen's rawLine";
  EXPECT_EQ(read.specimens.size(), 2u);
}
