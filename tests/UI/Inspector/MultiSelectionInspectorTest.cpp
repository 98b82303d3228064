// The multi-selection inspector: breakdown and title, the shared opacity
// and its undo, and the link, unlink and delete rules.

#include "UI/Inspector/MultiSelectionInspector.h"

#include "InspectorFixture.h"

#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/InspectorRows.h"

namespace {

using namespace InspectorTest;

struct MultiTest : ::testing::Test {
  Services s;
  std::unique_ptr<InspectorPanel> panel;

  MultiSelectionInspector* open(const ProjectState& doc, const QSet<QUuid>& selected) {
    s.store.load(doc);
    panel = std::make_unique<InspectorPanel>(s.env());
    panel->resize(InspectorPanel::kWidth, 700);
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel.get())) return nullptr;
    s.ui.select(selected, *selected.begin());
    return inspector();
  }
  MultiSelectionInspector* inspector() const {
    return qobject_cast<MultiSelectionInspector*>(panel->inspector());
  }
};

TEST_F(MultiTest, TitleBreakdownAndWhichRowsShow) {
  VideoClip v1 = video(0, 4), v2 = video(4, 4), linked = video(8, 4);
  AudioClip a1 = audio(0, 4), a2 = audio(4, 4), partner = audio(8, 4);
  linked.linkID = partner.linkID = QUuid::createUuid();
  MotionClip m = textClip();
  ProjectState doc;
  doc.clips = {v1, v2, linked};
  doc.audio = {a1, a2, partner};
  doc.motions = {m};
  const QUuid ghost = QUuid::createUuid();
  const struct {
    const char* name;
    QSet<QUuid> selected;
    QString title, kind;
    bool opacity, link, unlink;
  } cases[] = {
      {"two videos and a sound",
       {v1.id, v2.id, a1.id},
       "3 items",
       "2 video · 1 audio",
       true,
       false,
       false},
      {"sounds only", {a1.id, a2.id, partner.id}, "3 items", "3 audio", false, false, true},
      {"one unlinked of each", {v1.id, a1.id}, "2 items", "1 video · 1 audio", true, true, false},
      {"and a motion clip",
       {v1.id, a1.id, m.id},
       "3 items",
       "1 video · 1 motion/text · 1 audio",
       true,
       false,
       false},
      {"a linked clip and a motion clip",
       {linked.id, m.id},
       "2 items",
       "1 video · 1 motion/text",
       true,
       false,
       true},
      {"an unknown id counts in the title only",
       {v1.id, a1.id, ghost},
       "3 items",
       "1 video · 1 audio",
       true,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MultiSelectionInspector* multi = open(doc, c.selected);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->header()->title(), c.title);
    EXPECT_EQ(multi->header()->kind(), c.kind);
    EXPECT_EQ(!multi->opacityCard()->isHidden(), c.opacity);
    EXPECT_EQ(!multi->linkRow()->isHidden(), c.link);
    EXPECT_EQ(!multi->unlinkRow()->isHidden(), c.unlink);
    EXPECT_FALSE(multi->deleteRow()->isHidden());
    EXPECT_FALSE(multi->rippleRow()->isHidden());
  }
  EXPECT_EQ(MultiSelectionInspector::breakdown({}), QString());
}

TEST_F(MultiTest, SharedOpacityIsOneUndoStepForEveryItem) {
  VideoClip v1 = video(0, 4), v2 = video(4, 4);
  v1.opacity = 0.8;
  v2.opacity = 0.4;
  ProjectState doc;
  doc.clips = {v1, v2};
  doc.audio = {audio(0, 4)};
  MultiSelectionInspector* multi = open(doc, {v1.id, v2.id, doc.audio.at(0).id});
  ASSERT_NE(multi, nullptr);
  QorSliderRow& row = *multi->opacityRow();
  EXPECT_EQ(row.valueText(), QStringLiteral("80%"));
  dragSlider(row, row.width() / 2.0, {row.width() * 0.1});
  EXPECT_NEAR(s.store.state().clips.at(0).opacity, 0.1, 1e-9);
  EXPECT_NEAR(s.store.state().clips.at(1).opacity, 0.1, 1e-9);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  s.store.undo();
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(0).opacity, 0.8);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(1).opacity, 0.4);
  // A double click on the label sets every item to 1 in one step.
  doubleClickLabel(*multi->opacityRow());
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(0).opacity, 1.0);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(1).opacity, 1.0);
  EXPECT_EQ(s.store.undoStack().size(), 1);
}

TEST_F(MultiTest, MotionOpacityTouchesTopLevelLayersOnly) {
  MotionLayer group = layer(MotionLayer::Kind::group, 0.6);
  group.children = QList<MotionLayer>{layer(MotionLayer::Kind::rect, 0.5)};
  MotionClip m1 = motion({group, layer(MotionLayer::Kind::rect)});
  MotionClip m2 = motion({layer(MotionLayer::Kind::circle, 0.3)});
  ProjectState doc;
  doc.motions = {m1, m2};
  MultiSelectionInspector* multi = open(doc, {m1.id, m2.id});
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->opacityRow()->valueText(), QStringLiteral("60%"));
  const QorSliderBinding b = multi->opacityBinding();
  b.set(0.25);
  const ProjectState& st = s.store.state();
  EXPECT_DOUBLE_EQ(st.motions.at(0).spec.layers.at(0).opacity, 0.25);
  EXPECT_DOUBLE_EQ(st.motions.at(0).spec.layers.at(1).opacity, 0.25);
  EXPECT_DOUBLE_EQ(st.motions.at(0).spec.layers.at(0).children->at(0).opacity, 0.5);
  EXPECT_DOUBLE_EQ(st.motions.at(1).spec.layers.at(0).opacity, 0.25);
  EXPECT_TRUE(s.store.undoStack().isEmpty());  // live: no step until the commit
}

TEST_F(MultiTest, LinkTurnsTheColumnIntoTheVideoInspector) {
  VideoClip v = video(0, 4);
  AudioClip a = audio(0, 4);
  ProjectState doc;
  doc.clips = {v};
  doc.audio = {a};
  MultiSelectionInspector* multi = open(doc, {v.id, a.id});
  ASSERT_NE(multi, nullptr);
  QTest::mouseClick(multi->linkRow(), Qt::LeftButton);
  ASSERT_TRUE(s.store.state().clips.at(0).linkID.has_value());
  EXPECT_EQ(s.store.state().clips.at(0).linkID, s.store.state().audio.at(0).linkID);
  EXPECT_EQ(s.ui.selectedIDs(), (QSet<QUuid>{v.id, a.id}));
  auto* video = qobject_cast<VideoClipInspector*>(panel->inspector());
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->clip().id, v.id);
}

TEST_F(MultiTest, UnlinkIsOneStepPerGroupAndReachesUnselectedPartners) {
  VideoClip v1 = video(0, 4), v2 = video(4, 4);
  AudioClip a1 = audio(0, 4), a2 = audio(4, 4);
  v1.linkID = a1.linkID = QUuid::createUuid();
  v2.linkID = a2.linkID = QUuid::createUuid();
  ProjectState doc;
  doc.clips = {v1, v2};
  doc.audio = {a1, a2};
  doc.motions = {textClip()};
  // Two pairs: two steps.
  MultiSelectionInspector* multi = open(doc, {v1.id, a1.id, v2.id, a2.id});
  ASSERT_NE(multi, nullptr);
  QTest::mouseClick(multi->unlinkRow(), Qt::LeftButton);
  EXPECT_EQ(s.store.undoStack().size(), 2);
  for (const VideoClip& c : s.store.state().clips) EXPECT_FALSE(c.linkID);
  for (const AudioClip& c : s.store.state().audio) EXPECT_FALSE(c.linkID);
  // A linked clip with an unrelated motion clip: its unselected partner goes free too.
  multi = open(doc, {v1.id, doc.motions.at(0).id});
  ASSERT_NE(multi, nullptr);
  QTest::mouseClick(multi->unlinkRow(), Qt::LeftButton);
  EXPECT_FALSE(s.store.state().audio.at(0).linkID);
  EXPECT_TRUE(s.store.state().audio.at(1).linkID);
}

TEST_F(MultiTest, DeleteTakesPartnersAndClearsTheSelectionUnlessNothingGoes) {
  VideoClip v = video(0, 4), other = video(4, 4);
  AudioClip partner = audio(0, 4);
  v.linkID = partner.linkID = QUuid::createUuid();
  MotionClip m = motion({layer(MotionLayer::Kind::rect)});
  m.track = 1;
  ProjectState doc;
  doc.clips = {v, other};
  doc.audio = {partner};
  doc.motions = {m};

  MultiSelectionInspector* multi = open(doc, {v.id, m.id});
  ASSERT_NE(multi, nullptr);
  QTest::mouseClick(multi->deleteRow(), Qt::LeftButton);
  EXPECT_EQ(s.store.state().clips.size(), 1);
  EXPECT_TRUE(s.store.state().audio.isEmpty());  // the partner went along
  EXPECT_TRUE(s.ui.selectedIDs().isEmpty());

  // Everything on locked tracks: nothing changes, the selection stays.
  ProjectState locked = doc;
  locked.lockedVideoTracks = {0, 1};
  locked.lockedAudioTracks = {0};
  multi = open(locked, {v.id, m.id});
  ASSERT_NE(multi, nullptr);
  const ProjectState before = s.store.state();
  QTest::mouseClick(multi->deleteRow(), Qt::LeftButton);
  QTest::mouseClick(multi->rippleRow(), Qt::LeftButton);
  EXPECT_EQ(s.store.state(), before);
  EXPECT_TRUE(s.store.undoStack().isEmpty());
  EXPECT_EQ(s.ui.selectedIDs(), (QSet<QUuid>{v.id, m.id}));

  multi = open(doc, {v.id, m.id});
  ASSERT_NE(multi, nullptr);
  QTest::mouseClick(multi->rippleRow(), Qt::LeftButton);
  EXPECT_TRUE(s.ui.selectedIDs().isEmpty());
  ASSERT_EQ(s.store.state().clips.size(), 1);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(0).timelineStart, 0.0);  // the gap closed
}

}  // namespace
