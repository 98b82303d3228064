// "inspect_motion": the meter, the verdict and the contact sheet.

#include "Agent/Executor/Tools/Motion/MotionTools.h"

#include "Agent/Executor/Tools/MotionToolFixture.h"

#include <QImage>
#include <QJsonDocument>

namespace {

using namespace motiontest;

MotionIssue issue(const char* severity) { return {severity, 0, "rule", "fix"}; }

TEST(InspectMotion, VerdictFromTheUnroundedDeadTimeAndTheLintErrors) {
  const QString pass = "passes the meter — judge the sheet, then finish";
  const QString frozen =
      "needs ONE correction pass: too much of it is frozen (add a camera drift, stagger, or "
      "shorten the hold)";
  const QString lint = "needs ONE correction pass: fix the lint errors";
  struct Case {
    const char* name;
    double dead;
    QList<MotionIssue> issues;
    QString verdict;
    double shown;
  };
  const Case cases[] = {
      {"29.96 shows 30.0 and passes", 29.96, {}, pass, 30.0},
      {"warnings only", 10, {issue("warn")}, pass, 10},
      {"lint errors", 10, {issue("warn"), issue("error")}, lint, 10},
      {"30 is frozen", 30, {}, frozen, 30},
      {"frozen with lint errors names only the frozen time", 35, {issue("error")}, frozen, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionMeter meter;
    meter.deadPercent = c.dead;
    meter.lintIssues = c.issues;
    EXPECT_EQ(MotionTools::verdict(meter), c.verdict);
    EXPECT_EQ(meter.dictionary().value("deadPercent").toDouble(), c.shown);
  }
}

TEST(InspectMotion, TileCountAndClipLocalLabels) {
  struct Case {
    const char* name;
    QJsonObject input;
    int tiles;
  };
  const Case cases[] = {
      {"absent", {}, 12},
      {"2 is raised", {{"count", 2}}, 4},
      {"50 is lowered", {{"count", 50}}, 20},
      {"the integer part", {{"count", 7.9}}, 7},
      {"text is absent", {{"count", "9"}}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MotionTools::tileCount(c.input), c.tiles);
  }
  // Sheet times come rounded to 0.1 s on the timeline.
  EXPECT_EQ(MotionTools::tileLabels({10.1, 10.5, 13.9}, 10), QStringList({"0.10", "0.50", "3.90"}));
}

struct InspectMotionSheet : ::testing::Test {
  Harness h;

  void SetUp() override {
    const QJsonObject r =
        h.run("create_motion_clip", {{"name", "Card"}, {"spec", goodSpec(5)}, {"atSeconds", 10}});
    ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
    id = r.value("clipId").toString();
  }
  ToolResult inspect(const QJsonObject& extra = {}) {
    QJsonObject input = extra;
    input.insert("clipId", id);
    const ToolContext context = h.context();
    return AgentTestSupport::await(ToolDispatch::run(context, "inspect_motion", input));
  }
  QString id;
};

TEST_F(InspectMotionSheet, MissingClipsAreNamedAsSuch) {
  const QJsonObject notFound{
      {"error",
       "Motion clip not found — pass a clipId from create_motion_clip or get_project_state"}};
  EXPECT_EQ(h.run("inspect_motion", {{"clipId", id.toLower()}}), notFound);
  EXPECT_EQ(h.run("inspect_motion", {{"clipId", 4}}), notFound);
  EXPECT_EQ(h.run("inspect_motion"), notFound);
}

// The tile times the caption lists, and the meter it carries.
std::pair<QStringList, QJsonObject> captionOf(const QString& text) {
  const qsizetype open = text.indexOf("(clip-local seconds): [") + 23;
  const qsizetype close = text.indexOf("]. Judge:");
  const QStringList times = text.mid(open, close - open).split(", ");
  const qsizetype meter = text.indexOf("Meter: ") + 7;
  return {times, QJsonDocument::fromJson(text.mid(meter).toUtf8()).object()};
}

TEST_F(InspectMotionSheet, SheetOfTheEditedTimelineAcrossTheClip) {
  const ToolResult r = inspect();
  ASSERT_TRUE(r.isImage()) << r.json.toObject().value("error").toString().toStdString();
  EXPECT_EQ(r.mediaType, "image/jpeg");
  EXPECT_TRUE(r.text.startsWith(
      "Motion contact sheet of \"Card\", reading order left to right then down; tiles are "
      "dense through the entrance and exit, sparse through the hold. Tile times (clip-local "
      "seconds): ["));
  EXPECT_TRUE(
      r.text.contains("]. Judge: does every element ARRIVE (not pop), is the type "
                      "phone-sized, does anything collide, is everything gone by the last "
                      "tile? Meter: {"));
  const auto [times, meter] = captionOf(r.text);
  ASSERT_EQ(times.size(), 12) << r.text.toStdString();
  for (const QString& t : times) {
    EXPECT_LT(t.toDouble(), 5) << t.toStdString();  // clip-local, not timeline seconds
    EXPECT_EQ(t.section('.', 1).size(), 2) << t.toStdString();
  }
  EXPECT_EQ(meter.value("clipId").toString(), id);
  // The text holds still through most of its five seconds.
  EXPECT_GE(meter.value("deadPercent").toDouble(), 30);
  EXPECT_TRUE(meter.value("verdict").toString().startsWith(
      "needs ONE correction pass: too much of it is frozen"));
  for (const char* key :
       {"deadPercent", "longestStillSeconds", "peakElementsInFlight", "lintIssues"})
    EXPECT_TRUE(meter.contains(key)) << key;
  // Twelve tiles: three rows of five.
  const QImage sheet = QImage::fromData(QByteArray::fromBase64(r.base64.toLatin1()), "JPEG");
  ASSERT_FALSE(sheet.isNull());
  EXPECT_EQ(sheet.width(), 5 * 280);

  const struct {
    int count;
    qsizetype tiles;
  } counts[] = {{2, 4}, {50, 20}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.count);
    const ToolResult sized = inspect({{"count", c.count}});
    ASSERT_TRUE(sized.isImage());
    EXPECT_EQ(captionOf(sized.text).first.size(), c.tiles);
  }
  EXPECT_EQ(h.undoSteps(), 1);  // the create only
}

TEST_F(InspectMotionSheet, AFailingSheetStillReportsTheMeter) {
  QList<double> asked;
  const auto failing = std::make_shared<MotionTools::Seams>();
  failing->sheet = [&asked](ProjectState, QList<double> times) -> QCoro::Task<FrameCapture::Sheet> {
    asked = times;
    throw QorError::captureFailed(FrameCapture::Reason::noFrames);
    co_return FrameCapture::Sheet{};
  };
  h.tools().motionTools = failing;
  const ToolResult r = inspect();
  ASSERT_FALSE(r.isImage());
  const QJsonObject o = r.json.toObject();
  EXPECT_EQ(o.keys(), QStringList({"clipId", "deadPercent", "lintIssues", "longestStillSeconds",
                                   "peakElementsInFlight", "sheetError", "verdict"}));
  EXPECT_EQ(o.value("sheetError").toString(), "Capture failed: No frames could be decoded");
  EXPECT_EQ(o.value("clipId").toString(), id);
  // The sheet was asked for timeline times across the clip at 10…15 s.
  ASSERT_EQ(asked.size(), 12);
  EXPECT_GE(asked.first(), 10);
  EXPECT_LT(asked.last(), 15);
}

}  // namespace
