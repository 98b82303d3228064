// "match_grade": the target it settles on, its refusals, the reported
// options, and what one call leaves in the history (one step, or nothing).

#include "Agent/Executor/Tools/Picture/GradeMatchTool.h"
#include "Agent/Executor/Tools/ToolHarness.h"
#include "Engine/Color/ClipColourTestSupport.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Platform/NotificationHub.h"
#include "support/RecordBuilders.h"

#include <QTemporaryDir>

namespace {

using namespace tooltest;
using ClipColourTest::flatRenderer;
using StyleReference::Look;

VideoClip footage(double start, const QString& name, qint64 track = 0) {
  return RecordBuilders::videoClip(start, 4, track, RecordBuilders::mediaUrl(name + ".mov"), name);
}

Look look(const QString& name, double median) {
  Look l;
  l.name = name;
  l.share = 0.5;
  l.read = ColorRead::empty();
  l.read.median = median;
  l.read.ire = median;
  l.read.whitePoint = 95;
  return l;
}

class MatchGrade : public ::testing::Test {
 protected:
  ClipColourTest::PortsReset reset;
  Harness h;
  ProjectState start;

  void SetUp() override {
    start.clips.append(footage(0, "wide"));
    start.clips.append(footage(4, "close"));
    h.load(start);
    // Every frame reads mid grey, whatever the grade.
    h.tools().colour.renderer = flatRenderer([](double) { return QColor(110, 110, 110); });
  }
  void useLooks(QList<Look> looks) {
    StyleReference::Colour colour;
    colour.looks = looks;
    ReferenceLook::sources().lastAnalysis = [colour] {
      return std::optional(StyleReference::Measurements{.colour = colour});
    };
  }
};

TEST_F(MatchGrade, Refusals) {
  EXPECT_TRUE(errorOf(h.run("match_grade", {})).startsWith("No target to match."));
  useLooks({look("day", 50), look("night", 20)});
  EXPECT_EQ(errorOf(h.run("match_grade", {{"look", "sunset"}})),
            "No reference look matches 'sunset'. Looks: 0: day; 1: night");
  EXPECT_EQ(errorOf(h.run("match_grade", {{"look", " auto "}})),
            "No reference look matches ' auto '. Looks: 0: day; 1: night");
  const QString wide = idOf(start.clips.at(0).id);
  EXPECT_EQ(errorOf(h.run("match_grade", {{"clipId", wide.toLower()}, {"targetIRE", 45}})),
            "No clips matched that clipId, or their tracks are locked");
  EXPECT_EQ(errorOf(h.run("match_grade", {{"clipId", wide}, {"matchClipId", wide}})),
            "No clips matched that clipId, or their tracks are locked");
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST_F(MatchGrade, GivenNumbersMakeTheTarget) {
  const QJsonObject result =
      h.run("match_grade", {{"targetIRE", 45}, {"skinProtect", 150}, {"maxPasses", 2}});
  EXPECT_EQ(result.value("matchedTo"), "the given numbers");
  EXPECT_EQ(result.value("skinProtect").toDouble(), 100);
  EXPECT_EQ(result.value("clipsMatched").toInt(), 2);
  EXPECT_LE(result.value("passes").toInt(), 2);
  const QJsonObject target = result.value("target").toObject();
  EXPECT_EQ(target.value("median").toDouble(), 45);
  EXPECT_EQ(target.value("black").toDouble(), 3);
  EXPECT_EQ(target.value("white").toDouble(), 96);
  EXPECT_EQ(target.value("range").toDouble(), 55);
  EXPECT_EQ(target.value("saturation").toDouble(), 30);
  EXPECT_EQ(target.value("warmth").toDouble(), 0);
  EXPECT_FALSE(result.contains("referenceWarnings"));
  EXPECT_EQ(h.run("match_grade", {{"targetIRE", 45}, {"skinProtect", -5}})
                .value("skinProtect")
                .toDouble(),
            0);
}

TEST_F(MatchGrade, OneCallIsOneUndoStep) {
  const QJsonObject result = h.run("match_grade", {{"targetIRE", 60}, {"maxPasses", 3}});
  ASSERT_TRUE(result.value("ok").toBool()) << errorOf(result).toStdString();
  EXPECT_EQ(h.undoSteps(), 1);
  EXPECT_NE(h.store.state(), start);
  EXPECT_GT(h.store.state().clips.at(0).primaryGrade().exposure, 0);
  h.store.undo();
  EXPECT_EQ(h.store.state(), start);
}

TEST_F(MatchGrade, LooksAndTheirWords) {
  useLooks({look("day", 50), look("night", 20)});
  const QJsonObject nearest = h.run("match_grade", {{"maxPasses", 1}});
  EXPECT_EQ(nearest.value("matchedTo"), "the nearest of the reference's 2 looks, per clip");
  const QJsonArray rows = nearest.value("looks").toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.at(0).toObject().value("clipsMatched").toInt() +
                rows.at(1).toObject().value("clipsMatched").toInt(),
            2);
  const QJsonObject night = h.run("match_grade", {{"look", "night"}, {"maxPasses", 1}});
  EXPECT_EQ(night.value("matchedTo"), "reference look 'night'");
  EXPECT_FALSE(night.contains("looks"));
  // The night look (median 20) is not damaged; a bright one is held back.
  useLooks({look("only", 82)});
  const QJsonObject bright = h.run("match_grade", {{"maxPasses", 1}});
  EXPECT_EQ(bright.value("matchedTo"), "the active look");
  EXPECT_EQ(bright.value("referenceWarnings"),
            (QJsonArray{"Reference is very high key (median 82); median target capped at 70."}));
  EXPECT_EQ(bright.value("target").toObject().value("median").toDouble(), 70);
}

TEST_F(MatchGrade, NothingReadIsAnError) {
  h.tools().colour.renderer = flatRenderer([](double) { return QColor(); });
  const QJsonObject result = h.run("match_grade", {{"targetIRE", 45}});
  EXPECT_TRUE(errorOf(result).startsWith("None of the clips could be read"))
      << errorOf(result).toStdString();
  EXPECT_FALSE(result.contains("note"));
  EXPECT_EQ(h.store.state(), start);
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST_F(MatchGrade, SkinItShieldsGetsItsPersonMattesAndTheChatHearsWhenBaked) {
  // Every frame one warm skin tone; the shared cache records what it is
  // asked to bake.
  h.tools().colour.renderer = flatRenderer([](double) { return QColor(224, 172, 138); });
  struct Recorded : SubjectMaskCache {
    using SubjectMaskCache::SubjectMaskCache;
    QList<QPair<QUrl, Progress>> asked;
    void prebake(const QUrl& url, double, double, const Mode& mode, std::optional<int>,
                 Priority priority, Progress progress) override {
      if (mode == Mode::person() && priority == Priority::utility) asked.append({url, progress});
    }
  };
  QTemporaryDir root;
  Recorded cache(SubjectMaskCache::Options{root.filePath("mattes"), {}});
  SubjectMaskCache::useSharedForTesting(&cache);
  QStringList whispers;
  NotificationHub::shared().addObserver(QStringLiteral("qor.agentWhisper"), &h.store,
                                        [&](const QVariant& v) { whispers.append(v.toString()); });
  const QJsonObject result = h.run("match_grade", {{"targetIRE", 45}, {"maxPasses", 1}});
  SubjectMaskCache::useSharedForTesting(nullptr);
  ASSERT_TRUE(result.value("ok").toBool()) << errorOf(result).toStdString();
  ASSERT_EQ(cache.asked.size(), 2) << "both clips show skin";
  EXPECT_EQ(cache.asked.at(0).first, start.clips.at(0).sourceURL);
  EXPECT_EQ(cache.asked.at(1).first, start.clips.at(1).sourceURL);
  ASSERT_TRUE(bool(cache.asked.at(0).second));
  cache.asked.at(0).second(0.5);
  cache.asked.at(0).second(1);
  cache.asked.at(0).second(1);
  EXPECT_EQ(whispers, QStringList({"subject matte for wide is baked \u2014 frame-accurate on "
                                   "playback and export"}));
}

TEST(GradeMatchTool, LookValuesAsTheErrorQuotesThem) {
  EXPECT_EQ(GradeMatchTool::valueText(QJsonValue("sunset")), "sunset");
  EXPECT_EQ(GradeMatchTool::valueText(QJsonValue(7)), "7");
  EXPECT_EQ(GradeMatchTool::valueText(QJsonValue(2.5)), "2.5");
  EXPECT_EQ(GradeMatchTool::valueText(QJsonValue(true)), "true");
  EXPECT_EQ(GradeMatchTool::valueText(QJsonValue(QJsonValue::Null)), "null");
  EXPECT_EQ(GradeMatchTool::valueText(QJsonArray{1, "a"}), "[1,\"a\"]");
}

}  // namespace
