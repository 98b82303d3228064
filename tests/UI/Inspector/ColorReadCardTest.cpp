// The colour page's read card with a fake renderer, measurement and timer:
// where it probes, one render 350 ms after a burst of changes, nothing
// while playing, the meters and their texts, and passes that end after the
// inspector moved on.

#include "UI/Inspector/ColorReadCard.h"

#include "VideoCardFakes.h"

#include "support/TestSupport.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <cmath>
#include <limits>

namespace {

using namespace InspectorTest;
using Page = VideoClipInspector::Page;

struct ColorReadCardTest : ::testing::Test {
  Services s;
  CardFakes f;
  Page page = Page::color;
  std::unique_ptr<VideoClipInspector> inspector;

  ColorReadCardTest() {
    f.measured.median = 41.7;
    f.measured.blackPoint = 3.2;
    f.measured.whitePoint = 96.9;
    f.measured.warmth = -0.4;
    f.measured.saturation = 22.5;
    f.measured.read = QStringLiteral("Balanced exposure with a cool cast.");
  }
  void open(const ProjectState& doc, int clip = 0) {
    s.store.load(doc);
    inspector = std::make_unique<VideoClipInspector>(
        InspectorEnvironment(s.store, s.ui, s.engine, f.services()), s.store.state().clips.at(clip),
        VideoClipInspector::PageBinding{[this] { return page; }, [this](Page p) { page = p; }});
    inspector->resize(264, 900);
    inspector->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  }
  void refresh(int clip = 0) { inspector->showClip(s.store.state().clips.at(clip)); }
  ColorReadCard& card() { return *inspector->colorReadCard(); }
  void waitRead() {
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card().read().has_value(); }, 5000));
  }
};

TEST(ColorReadProbe, PlayheadInsideOrTheClipsMiddle) {
  VideoClip c = video(4, 10);
  c.speed = 2;  // 5 s on the timeline, 4 … 9
  const struct {
    const char* name;
    double speed, playhead, probe;
  } cases[] = {
      {"before the clip", 2, 0, 6.5},
      {"inside", 2, 5, 5},
      {"at the start", 2, 4, 4},
      {"at the end (outside)", 2, 9, 6.5},
      {"speed 0 uses the source length", 0, 20, 9},
      {"negative speed too", -1, 13.9, 13.9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.speed = k.speed;
    EXPECT_DOUBLE_EQ(ColorReadCard::probeTime(c, k.playhead), k.probe);
  }
}

TEST(ColorReadText, WholeNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    bool signedValue;
    QString text;
  } cases[] = {
      {41.7, false, "41"},   {-0.5, true, "0"},       {0.5, true, "+0"},     {0, true, "+0"},
      {-3.9, true, "-3"},    {3.2, true, "+3"},       {-12.8, false, "-12"}, {nan, false, "\u2013"},
      {inf, true, "\u2013"}, {-inf, false, "\u2013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ColorReadCard::wholeText(c.value, c.signedValue), c.text);
  }
  EXPECT_EQ(ColorReadCard::wholeText(3.4, true, QStringLiteral("\u00B0")),
            QStringLiteral("+3\u00B0"));
}

TEST_F(ColorReadCardTest, FiveMetersOrSixWithSkinAndADashForNaN) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  EXPECT_EQ(card().shownText(), QStringLiteral("Reading\u2026"));
  ASSERT_EQ(f.timers.size(), 1);
  EXPECT_EQ(f.timers.at(0).first, 350);
  f.fireTimers();
  waitRead();
  using M = QList<std::pair<QString, QString>>;
  EXPECT_EQ(
      card().shownMeters(),
      (M{{"41", "median"}, {"3", "blacks"}, {"96", "whites"}, {"0", "warmth"}, {"22", "sat"}}));
  EXPECT_EQ(card().shownText(), QStringLiteral("Balanced exposure with a cool cast."));

  ColorRead::Skin skin;
  skin.offset = 3.6;
  f.measured.skin = skin;
  f.measured.saturation = std::numeric_limits<double>::quiet_NaN();
  card().schedule();
  f.fireTimers();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card().shownMeters().size() == 6; }, 5000));
  EXPECT_EQ(card().shownMeters().at(4), (std::pair<QString, QString>{"\u2013", "sat"}));
  EXPECT_EQ(card().shownMeters().at(5), (std::pair<QString, QString>{"+3\u00B0", "skin"}));
}

TEST_F(ColorReadCardTest, ADragGivesOneRenderAfterItStops) {
  ProjectState doc;
  VideoClip c = video(4, 10);
  c.speed = 2;
  doc.clips.append(c);
  open(doc);
  f.fireTimers();
  waitRead();
  ASSERT_EQ(f.renders.size(), 1);
  EXPECT_DOUBLE_EQ(f.renders.at(0).at, 6.5);  // the playhead (0) is outside the clip
  EXPECT_EQ(f.renders.at(0).maxSize, 320);

  // Ten live steps of an exposure drag, each shown by the inspector.
  const QorSliderBinding exposure = inspector->gradeBinding(&GradeSettings::exposure);
  const ProjectState base = exposure.beginBase();
  for (int i = 1; i <= 10; ++i) {
    exposure.set(i * 0.1);
    refresh();
  }
  exposure.commit(base);
  refresh();
  EXPECT_EQ(f.renders.size(), 1);  // nothing before the wait is over
  ASSERT_EQ(f.timers.size(), 10);
  for (const auto& t : f.timers) EXPECT_EQ(t.first, ColorReadCard::kDelayMs);
  f.fireTimers();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.renders.size() == 2; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(f.renders.size(), 2);
  EXPECT_EQ(f.renders.at(1).maxSize, 320);
}

TEST_F(ColorReadCardTest, ThePlayheadStartsPassesOnlyWhilePaused) {
  ProjectState doc;
  doc.clips.append(video(0, 10));
  open(doc);
  f.fireTimers();
  waitRead();
  f.playing = true;
  for (double t : {1.0, 1.5, 2.0}) f.clock.setCurrentTime(t);
  EXPECT_TRUE(f.timers.isEmpty());
  f.playing = false;
  f.clock.setCurrentTime(2.5);
  f.clock.setCurrentTime(3.0);
  ASSERT_EQ(f.timers.size(), 2);
  f.fireTimers();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.renders.size() == 2; }, 5000));
  EXPECT_DOUBLE_EQ(f.renders.at(1).at, 3.0);
}

TEST_F(ColorReadCardTest, APassForAClipNoLongerShownWritesNothing) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  doc.clips.append(video(4, 4));
  open(doc);
  f.renderGate = std::make_shared<Gate>();
  f.fireTimers();
  ASSERT_EQ(f.renders.size(), 1);
  refresh(1);  // the inspector moves on while the frame renders
  f.renderGate->open();
  QTest::qWait(50);
  EXPECT_FALSE(card().read().has_value());
  EXPECT_EQ(card().shownText(), QStringLiteral("Reading\u2026"));

  // Leaving the colour page cancels the pass in flight.
  f.renderGate = std::make_shared<Gate>();
  f.fireTimers();
  page = Page::root;
  refresh(1);
  f.renderGate->open();
  QTest::qWait(50);
  EXPECT_FALSE(card().read().has_value());
}

TEST_F(ColorReadCardTest, AFailedRenderKeepsWhatIsShown) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  f.renderFails = true;
  f.fireTimers();
  QTest::qWait(20);
  EXPECT_EQ(card().shownText(), QStringLiteral("Reading\u2026"));
  f.renderFails = false;
  card().schedule();
  f.fireTimers();
  waitRead();
  f.renderFails = true;
  f.measured.median = 80;
  card().schedule();
  f.fireTimers();
  QTest::qWait(20);
  EXPECT_EQ(card().shownMeters().at(0).first, QStringLiteral("41"));
}

}  // namespace
