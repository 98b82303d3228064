// The video clip inspector's main page: header kind, the linked-sound card,
// speed chips, the blend menu and the live sliders with their undo steps.

#include "UI/Inspector/VideoClipInspector.h"

#include "InspectorFixture.h"

#include "Engine/Model/BlendMode.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/SpeedChips.h"

namespace {

using namespace InspectorTest;

struct VideoInspectorTest : ::testing::Test {
  Services s;
  VideoClipInspector::Page page = VideoClipInspector::Page::root;
  std::unique_ptr<VideoClipInspector> inspector;

  void open(const ProjectState& doc, int clip = 0) {
    s.store.load(doc);
    inspector = std::make_unique<VideoClipInspector>(
        s.env(), s.store.state().clips.at(clip),
        VideoClipInspector::PageBinding{[this] { return page; },
                                        [this](VideoClipInspector::Page p) { page = p; }});
    inspector->resize(264, 900);
    inspector->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  }
  // What the column does after every published change.
  void refresh(int clip = 0) { inspector->showClip(s.store.state().clips.at(clip)); }
};

TEST_F(VideoInspectorTest, HeaderKindAndTheLinkedSoundCard) {
  const struct {
    const char* name;
    qint64 track;
    std::optional<qint64> linkedTrack;  // a linked sound on this audio track
    bool linkToVideoOnly;               // the link id names only another video clip
    bool clipMuted, soundMuted;
    QString kind;
    bool badge;  // "muted"
  } cases[] = {
      {"no sound", 0, {}, false, false, false, QStringLiteral("clip · v1"), false},
      {"track 1", 1, {}, false, false, false, QStringLiteral("clip · v2"), false},
      {"linked to a3", 0, 2, false, false, false, QStringLiteral("clip · v1 + a3"), false},
      {"linked sound muted", 0, 0, false, false, true, QStringLiteral("clip · v1 + a1"), true},
      {"own mute ignored when linked", 0, 0, false, true, false, QStringLiteral("clip · v1 + a1"),
       false},
      {"link to video only", 0, {}, true, true, false, QStringLiteral("clip · v1"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    VideoClip v = video(0, 4, c.track);
    v.isMuted = c.clipMuted;
    v.volume = 0.8;
    if (c.linkedTrack || c.linkToVideoOnly) v.linkID = QUuid::createUuid();
    doc.clips.append(v);
    if (c.linkToVideoOnly) {
      VideoClip other = video(4, 4);
      other.linkID = v.linkID;
      doc.clips.append(other);
    }
    if (c.linkedTrack) {
      AudioClip a = audio(0, 4, *c.linkedTrack);
      a.linkID = v.linkID;
      a.isMuted = c.soundMuted;
      a.volume = 0.29;
      doc.audio.append(a);
    }
    open(doc);
    EXPECT_EQ(inspector->header()->title(), QStringLiteral("Harbour at dusk"));
    EXPECT_EQ(inspector->headerKind(), c.kind);
    EXPECT_EQ(inspector->header()->kind(), c.kind);
    EXPECT_EQ(inspector->soundTitle()->badge(),
              c.badge ? std::optional<QString>(QStringLiteral("muted")) : std::nullopt);
    EXPECT_EQ(inspector->volumeRow()->isDisabled(), c.badge);
    // The volume row reads the linked sound when there is one.
    EXPECT_EQ(inspector->volumeRow()->valueText(),
              c.linkedTrack ? QStringLiteral("28%") : QStringLiteral("80%"));
  }
}

TEST_F(VideoInspectorTest, VolumeDragEditsTheLinkedSoundOnly) {
  ProjectState doc;
  VideoClip v = video(0, 4);
  AudioClip a = audio(0, 4);
  v.linkID = a.linkID = QUuid::createUuid();
  doc.clips.append(v);
  doc.audio.append(a);
  open(doc);
  QorSliderRow& row = *inspector->volumeRow();
  dragSlider(row, row.width() / 2.0, {row.width() / 4.0});
  EXPECT_NEAR(s.store.state().audio.at(0).volume, 0.25, 1e-9);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(0).volume, 1.0);
  EXPECT_EQ(s.store.undoStack().size(), 1);
}

TEST_F(VideoInspectorTest, OpacityAndGradeDragsAreOneStepEachAndRefreshThePreview) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  EXPECT_EQ(inspector->colorTitle()->badge(), std::nullopt);
  QorSliderRow& opacity = *inspector->opacityRow();
  dragSlider(opacity, opacity.width() / 2.0, {opacity.width() * 0.3});
  EXPECT_NEAR(s.store.state().clips.at(0).opacity, 0.3, 1e-9);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  EXPECT_TRUE(s.engine.isDirty());

  QorSliderRow& exposure = *inspector->gradeRows().at(0);
  dragSlider(exposure, exposure.width() / 2.0, {exposure.width() * 0.75});
  EXPECT_NEAR(s.store.state().clips.at(0).primaryGrade().exposure, 2.0, 1e-9);
  EXPECT_EQ(s.store.undoStack().size(), 2);
  refresh();
  EXPECT_EQ(inspector->colorTitle()->badge(), std::optional<QString>(QStringLiteral("on")));
  EXPECT_EQ(exposure.valueText(), QStringLiteral("+2.00"));
  s.store.undo();
  refresh();
  EXPECT_EQ(inspector->colorTitle()->badge(), std::nullopt);
  EXPECT_NEAR(s.store.state().clips.at(0).opacity, 0.3, 1e-9);
}

TEST_F(VideoInspectorTest, GoneClipReadsFallbacksAndWritesNothing) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  const QorSliderBinding opacity = inspector->opacityBinding();
  const QorSliderBinding exposure = inspector->gradeBinding(&GradeSettings::exposure);
  s.store.mutate([](ProjectState& st) { st.clips.removeAt(0); });
  EXPECT_DOUBLE_EQ(opacity.get(), 1.0);
  EXPECT_DOUBLE_EQ(exposure.get(), 0.0);
  const ProjectState before = s.store.state();
  opacity.set(0.2);
  exposure.set(3);
  EXPECT_EQ(s.store.state(), before);
  inspector->setBlendMode(QStringLiteral("screen"));
  EXPECT_TRUE(s.store.state().clips.isEmpty());
}

TEST_F(VideoInspectorTest, SpeedChipsLabelsHighlightAndPresses) {
  EXPECT_EQ(SpeedChips::label(0.25), QStringLiteral(".25×"));
  EXPECT_EQ(SpeedChips::label(0.5), QStringLiteral(".5×"));
  EXPECT_EQ(SpeedChips::label(1), QStringLiteral("1×"));
  EXPECT_EQ(SpeedChips::label(1.5), QStringLiteral("1.5×"));
  EXPECT_EQ(SpeedChips::label(4), QStringLiteral("4×"));

  ProjectState doc;
  VideoClip v = video(0, 6);
  v.speed = 1.5;
  doc.clips.append(v);
  VideoClip odd = video(10, 6);
  odd.speed = 0.75;
  doc.clips.append(odd);
  open(doc);
  const QList<SpeedChipButton*>& chips = inspector->speedChips()->chips();
  ASSERT_EQ(chips.size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chips.at(i)->isActive(), i == 3) << i;
  // Pressing the highlighted chip calls the operation again: one more step.
  QTest::mouseClick(chips.at(3), Qt::LeftButton);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  QTest::mouseClick(chips.at(4), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(0).speed, 2.0);
  refresh();
  EXPECT_TRUE(chips.at(4)->isActive());
  // A speed that is no preset lights no chip.
  refresh(1);
  for (SpeedChipButton* chip : chips) EXPECT_FALSE(chip->isActive());
}

TEST_F(VideoInspectorTest, BlendMenuSetsTheModeOneStepPerChoice) {
  ProjectState doc;
  doc.clips.append(video(0, 4));
  open(doc);
  QorDropdown& menu = *inspector->blendMenu();
  EXPECT_EQ(menu.shownText(), QStringLiteral("Normal"));
  EXPECT_EQ(menu.options().size(), 5);
  QTest::mouseClick(&menu, Qt::LeftButton);
  ASSERT_TRUE(menu.isPresented());
  QTest::mouseClick(menu.rows().at(4), Qt::LeftButton);  // "softLight"
  EXPECT_EQ(s.store.state().clips.at(0).blendMode, BlendMode::softLight);
  refresh();
  EXPECT_EQ(menu.shownText(), QStringLiteral("softLight"));
  // The placeholder row sets normal, again one step even when already normal.
  inspector->setBlendMode(std::nullopt);
  inspector->setBlendMode(std::nullopt);
  EXPECT_EQ(s.store.state().clips.at(0).blendMode, BlendMode::normal);
  EXPECT_EQ(s.store.undoStack().size(), 3);
}

}  // namespace
