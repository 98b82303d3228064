// Which inspector the column shows for every selection shape, the page it
// keeps, the headers' buttons, and text inspectors starting afresh.

#include "UI/Inspector/InspectorPanel.h"

#include "InspectorFixture.h"

#include "UI/Inspector/AudioItemInspector.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/MultiSelectionInspector.h"
#include "UI/Inspector/TextClipInspector.h"

namespace {

using namespace InspectorTest;
using InspectorRouting::Kind;

// A document with two text clips, a motion clip with a text and a rect
// layer, an empty motion clip, a linked pair, a loose video and a loose sound.
struct Doc {
  ProjectState state;
  QUuid text1, text2, mixed, empty, pairVideo, pairAudio, looseVideo, looseAudio, ghost;
  QUuid otherLink;

  Doc() {
    MotionClip t1 = textClip(), t2 = textClip();
    MotionClip mix = motion({layer(MotionLayer::Kind::text), layer(MotionLayer::Kind::rect)});
    MotionClip none = motion({});
    // Document order: t2 before t1, to show the representative is the first.
    state.motions.append(t2);
    state.motions.append(mix);
    state.motions.append(t1);
    state.motions.append(none);
    VideoClip v = video(0, 4), lv = video(4, 4);
    AudioClip a = audio(0, 4), la = audio(4, 4, 1);
    v.linkID = a.linkID = QUuid::createUuid();
    la.linkID = QUuid::createUuid();  // linked to nothing selected here
    state.clips.append(v);
    state.clips.append(lv);
    state.audio.append(a);
    state.audio.append(la);
    text1 = t1.id, text2 = t2.id, mixed = mix.id, empty = none.id;
    pairVideo = v.id, pairAudio = a.id, looseVideo = lv.id, looseAudio = la.id;
    ghost = QUuid::createUuid();
  }
};

TEST(InspectorRouting, EverySelectionShape) {
  const Doc d;
  const struct {
    const char* name;
    QSet<QUuid> selected;
    std::optional<QUuid> primary;
    Kind kind;
    std::optional<QUuid> shown;  // the clip the inspector shows
  } cases[] = {
      {"two text clips", {d.text1, d.text2}, d.text1, Kind::text, d.text2},
      {"text clips and a video clip", {d.text1, d.text2, d.looseVideo}, d.text1, Kind::multi, {}},
      {"one text clip", {d.text1}, d.text1, Kind::text, d.text1},
      {"text and rect layers", {d.mixed}, d.mixed, Kind::motion, d.mixed},
      {"no layers", {d.empty}, d.empty, Kind::motion, d.empty},
      {"linked pair", {d.pairVideo, d.pairAudio}, d.pairAudio, Kind::video, d.pairVideo},
      {"differently linked", {d.pairVideo, d.looseAudio}, d.pairVideo, Kind::multi, {}},
      {"unlinked", {d.looseVideo, d.looseAudio}, d.looseVideo, Kind::multi, {}},
      {"pair and a third", {d.pairVideo, d.pairAudio, d.looseVideo}, d.pairVideo, Kind::multi, {}},
      {"pair and an unknown id", {d.pairVideo, d.pairAudio, d.ghost}, d.pairVideo, Kind::multi, {}},
      {"one audio clip", {d.looseAudio}, d.looseAudio, Kind::audio, d.looseAudio},
      {"one video clip", {d.looseVideo}, d.looseVideo, Kind::video, d.looseVideo},
      {"primary unset", {d.looseVideo}, std::nullopt, Kind::none, {}},
      {"primary names nothing", {d.ghost}, d.ghost, Kind::none, {}},
      {"primary decides, not the selected id",
       {d.looseAudio},
       d.looseVideo,
       Kind::video,
       d.looseVideo},
      {"nothing selected", {}, std::nullopt, Kind::none, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = InspectorRouting::route(c.selected, c.primary, d.state);
    EXPECT_EQ(r.kind, c.kind);
    std::optional<QUuid> shown;
    if (r.video) shown = r.video->id;
    if (r.motion) shown = r.motion->id;
    if (r.audio) shown = r.audio->id;
    EXPECT_EQ(shown, c.shown);
  }
  const auto both = InspectorRouting::route({d.text1, d.text2}, d.text1, d.state);
  EXPECT_EQ(both.targetIDs, (QSet<QUuid>{d.text1, d.text2}));
}

struct PanelTest : ::testing::Test {
  Services s;
  Doc d;
  std::unique_ptr<InspectorPanel> panel;

  void SetUp() override {
    s.store.load(d.state);
    panel = std::make_unique<InspectorPanel>(s.env());
    panel->resize(InspectorPanel::kWidth, 700);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }
  template <typename T>
  T* shown() const {
    return qobject_cast<T*>(panel->inspector());
  }
};

TEST_F(PanelTest, FollowsTheSelectionAndKeepsViewsUnderTheSameRule) {
  EXPECT_EQ(panel->inspector(), nullptr);
  s.ui.select({d.looseVideo}, d.looseVideo);
  auto* video = shown<VideoClipInspector>();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(panel->width(), 264);
  // Another video clip: the same view, showing the new clip.
  s.ui.select({d.pairVideo, d.pairAudio}, d.pairVideo);
  EXPECT_EQ(shown<VideoClipInspector>(), video);
  EXPECT_EQ(video->clip().id, d.pairVideo);
  s.ui.select({d.looseAudio}, d.looseAudio);
  ASSERT_NE(shown<AudioItemInspector>(), nullptr);
  EXPECT_EQ(shown<AudioItemInspector>()->header()->kind(), QStringLiteral("audio · a2"));
  s.ui.select({d.looseVideo, d.looseAudio}, d.looseVideo);
  ASSERT_NE(shown<MultiSelectionInspector>(), nullptr);
  s.ui.select({d.mixed}, d.mixed);
  ASSERT_NE(shown<MotionInspector>(), nullptr);
  s.ui.deselectAll();
  EXPECT_EQ(panel->inspector(), nullptr);
}

TEST_F(PanelTest, TextInspectorsStartAfreshForAnotherSelection) {
  s.ui.select({d.text1}, d.text1);
  auto* first = shown<TextClipInspector>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->targetIDs(), QSet<QUuid>{d.text1});
  s.ui.select({d.text2}, d.text2);
  auto* second = shown<TextClipInspector>();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  s.ui.select({d.text1, d.text2}, d.text2);
  auto* both = shown<TextClipInspector>();
  ASSERT_NE(both, nullptr);
  EXPECT_NE(both, second);
  EXPECT_EQ(both->motion().id, d.text2);  // earlier in the document
  // A document change under the same selection keeps the view.
  s.store.mutate([](ProjectState& st) { st.name = QStringLiteral("Renamed"); });
  EXPECT_EQ(shown<TextClipInspector>(), both);
}

TEST_F(PanelTest, PageReturnsToRootOnAnotherClipOnBackAndWhenTheColumnReturns) {
  s.ui.select({d.looseVideo}, d.looseVideo);
  auto* video = shown<VideoClipInspector>();
  ASSERT_NE(video, nullptr);
  QTest::mouseClick(video->colorPunchIn(), Qt::LeftButton);
  EXPECT_EQ(panel->page(), InspectorPanel::Page::color);
  EXPECT_EQ(video->shownPage(), InspectorPanel::Page::color);
  // A selection change that keeps the primary keeps the page.
  s.ui.select({d.looseVideo, d.ghost}, d.looseVideo);
  s.ui.select({d.looseVideo}, d.looseVideo);
  EXPECT_EQ(panel->page(), InspectorPanel::Page::color);
  video = shown<VideoClipInspector>();  // a new view after the detour
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->shownPage(), InspectorPanel::Page::color);
  s.ui.select({d.pairVideo}, d.pairVideo);
  EXPECT_EQ(panel->page(), InspectorPanel::Page::root);
  EXPECT_EQ(video->shownPage(), InspectorPanel::Page::root);

  QTest::mouseClick(video->soundPunchIn(), Qt::LeftButton);
  EXPECT_EQ(video->shownPage(), InspectorPanel::Page::sound);
  QTest::mouseClick(video->soundPageHeader()->backButton(), Qt::LeftButton);
  EXPECT_EQ(video->shownPage(), InspectorPanel::Page::root);

  QTest::mouseClick(video->colorPunchIn(), Qt::LeftButton);
  panel->hide();
  panel->show();
  EXPECT_EQ(panel->page(), InspectorPanel::Page::root);
}

TEST_F(PanelTest, CloseButtonDismissesTheColumn) {
  s.ui.select({d.looseVideo}, d.looseVideo);
  auto* video = shown<VideoClipInspector>();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->header()->closeButton()->toolTip(), QStringLiteral("Close  I"));
  QTest::mouseClick(video->header()->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(s.ui.isInspectorDismissed());
}

}  // namespace
